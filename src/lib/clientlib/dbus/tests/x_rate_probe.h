// The test's own reading of an X display's current refresh rate.
#pragma once

#include <optional>
#include <string>

// Through XRandR's screen configuration; none when the display cannot be
// opened.
std::optional<int> read_refresh_rate(const std::string& display);
