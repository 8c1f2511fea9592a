// Identity rules shared by every part of the session model: device types,
// station ids, session names and titles, display texts and session states.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// 16 bits in a DeviceRecord, 32 bits in every other record.
enum DeviceType : uint32_t {
    DEVICE_TYPE_NETWORK = 1,      // P-series and Z-series network access devices
    DEVICE_TYPE_PCI_STATION = 2,  // a station of a Q-series PCI card
    DEVICE_TYPE_USB_BOX = 3,      // W-series USB access box
};

enum SessionState : uint32_t {
    SESSION_UNINITIALIZED = 0,  // created, never started
    SESSION_INITIALIZED = 1,    // stopped; may be started again
    SESSION_STARTED = 2,        // display started (or start requested)
    SESSION_AUTHORIZED = 3,     // a user is logged in
    SESSION_SUSPENDED = 4,      // link told to end while the display keeps running
};

constexpr uint32_t kSessionNumberFirst = 1;
constexpr uint32_t kSessionNumberLast = 255;
constexpr size_t kSessionNameMax = 127;  // characters
constexpr size_t kSessionTitleMax = 63;  // characters
constexpr uint32_t kStationsPerCardMax = 15;

// ((card + 1) << 4) | ((station + 1) & 15), card and station counted from 0.
constexpr uint32_t pci_station_id(uint32_t card, uint32_t station) { return ((card + 1) << 4) | ((station + 1) & 15); }
constexpr int pci_card_of(uint32_t station_id) { return static_cast<int>(station_id >> 4) - 1; }
constexpr int pci_station_of(uint32_t station_id) { return static_cast<int>(station_id & 15) - 1; }

// "P-%u", "Q-%d.%d" or "W-%d"; empty for an unknown device type.
std::string session_name(uint32_t device_type, uint32_t station_id, uint32_t serial_number);
// "Session %u", or "Unknown device type".
std::string session_title(uint32_t device_type, uint32_t session_number);
// ":%d", also for a negative display number.
std::string display_text(int32_t display_number);
// The display number of a display text: the number after its first ':',
// read as display_text writes it (an optional '-', then digits). What follows
// the number (a screen ".0") is not read. Nothing without a number that fits.
std::optional<int32_t> display_number_from_text(std::string_view text);

// The names of the terminal service's session filter; null out of range.
const char* session_state_name(uint32_t state);
std::optional<SessionState> session_state_from_name(std::string_view name);
