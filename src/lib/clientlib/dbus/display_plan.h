// The client-side rules of the display operations, apart from the bus and
// the X server: the caller's display number, the mode index of a size, the
// stations a mode change restarts and the rotation applied locally.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// The display number of a DISPLAY value: the second ':'-separated part up
// to its first '.', 0 when that is not a number; none when the value is
// missing or has no ':'.
std::optional<int32_t> display_number_of(const char* display);

// Mode index of SetResolution for a requested size, chosen by the width
// first; 0 for an unknown width.
int32_t mode_index_for(uint32_t width, uint32_t height);

// Most stations one terminal has.
constexpr uint32_t kMaxTerminalStations = 5;
// `first` and the ids after it, one per further station, at most
// kMaxTerminalStations.
std::vector<uint32_t> stations_of_terminal(uint32_t first, uint32_t station_count);

// Quarter turns as xrandr takes them: (rotation + 4) remainder 4, the
// remainder with the sign of the dividend.
int32_t local_rotation(int32_t rotation);
