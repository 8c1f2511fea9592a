/*
 * Turns display settings into numbers by fixed rules; each result depends on the arguments alone,
 * so there is no order of calls to keep.
 */
#include "display_plan.h"

#include <algorithm>
#include <charconv>
#include <string_view>

std::optional<int32_t> display_number_of(const char* display) {
    if (display == nullptr) return std::nullopt;
    const std::string_view value(display);
    const size_t colon = value.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view part = value.substr(colon + 1);
    part = part.substr(0, part.find(':'));
    part = part.substr(0, part.find('.'));
    int32_t number = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), number);
    // The whole part has to be a number: ":1a", an empty part and a value too large for int32_t
    // all give 0, while "host:10.0" gives 10.
    if (error != std::errc() || end != part.data() + part.size()) return 0;
    return number;
}

int32_t mode_index_for(uint32_t width, uint32_t height) {
    switch (width) {
    case 800: return 0;
    case 1024: return 1;
    // The one width where the height decides: 720 gives 2, 800 gives 3, another height 4.
    case 1280: return height == 720 ? 2 : height == 800 ? 3 : 4;
    case 1360: return 6;
    case 1440: return 5;
    default: return 0;
    }
}

std::vector<uint32_t> stations_of_terminal(uint32_t first, uint32_t station_count) {
    std::vector<uint32_t> stations;
    const uint32_t count = std::min(station_count, kMaxTerminalStations);
    for (uint32_t index = 0; index < count; ++index) stations.push_back(first + index);
    return stations;
}

// -1 gives 3 and 4 gives 0, but -5 gives -1.
int32_t local_rotation(int32_t rotation) {
    // Widened so that rotations near INT32_MAX do not overflow.
    return static_cast<int32_t>((static_cast<int64_t>(rotation) + 4) % 4);
}
