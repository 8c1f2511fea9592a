/*
 * Turns session identity into text and, for display numbers and states, text back into values.
 * Formatted texts share one bounded helper, and the state names share one table for both
 * directions.
 */
#include "records/identity.h"

#include <charconv>
#include <cstdio>
#include <iterator>

namespace {

// Indexed by SessionState, so the order must follow the enum's values from 0.
const char* const kStateNames[] = {"UNINITIALIZED", "INITIALIZED", "STARTED", "AUTHORIZED", "SUSPENDED"};

template <class... Args>
std::string format_text(size_t max_chars, const char* format, Args... args) {
    // Sized for the longest limit in use; a max_chars above kSessionNameMax would let snprintf
    // write past it. Longer texts are cut.
    char text[kSessionNameMax + 1] = {};
    std::snprintf(text, max_chars + 1, format, args...);
    return text;
}

}  // namespace

std::string session_name(uint32_t device_type, uint32_t station_id, uint32_t serial_number) {
    switch (device_type) {
    case DEVICE_TYPE_NETWORK: return format_text(kSessionNameMax, "P-%u", station_id);
    case DEVICE_TYPE_PCI_STATION:
        // The station is counted from 0: serial 7 with station id 0x12 gives "Q-7.1".
        return format_text(kSessionNameMax, "Q-%d.%d", static_cast<int>(serial_number), pci_station_of(station_id));
    case DEVICE_TYPE_USB_BOX: return format_text(kSessionNameMax, "W-%d", static_cast<int>(serial_number));
    default: return {};
    }
}

std::string session_title(uint32_t device_type, uint32_t session_number) {
    if (device_type < DEVICE_TYPE_NETWORK || device_type > DEVICE_TYPE_USB_BOX) return "Unknown device type";
    return format_text(kSessionTitleMax, "Session %u", session_number);
}

std::string display_text(int32_t display_number) { return format_text(kSessionTitleMax, ":%d", display_number); }

std::optional<int32_t> display_number_from_text(std::string_view text) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const char* first = text.data() + colon + 1;
    const char* last = text.data() + text.size();
    int32_t number = 0;
    const auto [end, error] = std::from_chars(first, last, number);
    // "host:10.0" gives 10, as parsing stops at the dot. A colon without digits, or a number
    // beyond int32_t, is an error.
    if (error != std::errc() || end == first) return std::nullopt;
    return number;
}

const char* session_state_name(uint32_t state) { return state < std::size(kStateNames) ? kStateNames[state] : nullptr; }

std::optional<SessionState> session_state_from_name(std::string_view name) {
    for (uint32_t state = 0; state < std::size(kStateNames); ++state) {
        if (name == kStateNames[state]) return static_cast<SessionState>(state);
    }
    return std::nullopt;
}
