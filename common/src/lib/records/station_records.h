// The records of the station and system APIs, as the management console
// receives them: StationSessionRecord, TerminalInformationRecord,
// StationInformationRecord, DisplayMode and SystemInfoRecord. UTF-16LE fields hold Latin-1 text
// converted unit for unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sys/filetime.h"

constexpr uint32_t kStationSessionRecordSize = 164;
constexpr uint32_t kTerminalInformationRecordSize = 372;
constexpr size_t kDisplayModeSize = 16;
constexpr size_t kSystemInfoRecordSize = 72;
constexpr size_t kStationInformationSize = 112;

constexpr uint32_t kActivityRunning = 200;  // STARTED or AUTHORIZED
constexpr uint32_t kActivityIdle = 800;     // any other state
constexpr uint32_t kTerminalStatusWorking = 2;
constexpr uint32_t kSystemFamilyMask = 9;

enum TerminalKind : uint32_t {
    TERMINAL_KIND_NETWORK = 1,
    TERMINAL_KIND_USB_BOX = 2,
    TERMINAL_KIND_PCI_CARD = 4,
};

#pragma pack(push, 1)
struct StationSessionRecord {
    uint32_t record_size;  // kStationSessionRecordSize
    uint32_t session_number;
    uint32_t two_8;
    uint32_t two_12;
    uint8_t user_name[64];  // UTF-16LE
    uint32_t station_id;
    uint32_t zero_84;
    uint32_t start_time_low;
    uint32_t start_time_high;
    uint32_t activity;
    uint8_t zero_100[64];
};

struct TerminalInformationRecord {
    uint32_t record_size;  // kTerminalInformationRecordSize
    uint32_t card_number;  // terminal list; 0 otherwise
    uint8_t zero_8[12];
    uint32_t zero_20;
    uint32_t status;            // kTerminalStatusWorking
    uint32_t serial_number;     // serial of the device, or the card number in the list
    uint8_t model_text[128];    // UTF-16LE
    uint8_t version_text[128];  // UTF-16LE
    uint32_t terminal_kind;
    uint32_t station_count;
    uint32_t time_low;  // terminal list: the moment of the answer
    uint32_t time_high;
    uint32_t device_address;  // IPv4 as a number, first octet most significant
    uint8_t zero_308[8];
    uint32_t port_number;  // 1..4 on a multi-port device, else 0
    uint8_t zero_320[52];
};

// The answer of GetStationInformation.
struct StationInformationRecord {
    uint32_t record_size;  // kStationInformationSize
    uint32_t station_id;
    uint32_t state;      // 3 started, 2 authorized, 5 any other
    int32_t display;     // -1 when not started or authorized, or unknown
    uint32_t high_part;  // station_id >> 4
    uint8_t zero_20[12];
    uint32_t low_part;      // station_id & 0xF
    uint8_t user_name[64];  // UTF-16LE
    uint8_t zero_100[8];
    uint32_t station_id_again;
};

struct DisplayMode {
    uint32_t width;
    uint32_t height;
    uint16_t depth;
    uint16_t refresh_rate;
    uint32_t zero_12;
};

struct SystemInfoRecord {
    uint8_t host_name[64];  // UTF-16LE
    uint32_t uptime_seconds;
    uint32_t display_or_family;  // in: the display number; out: kSystemFamilyMask
};
#pragma pack(pop)

static_assert(sizeof(StationSessionRecord) == kStationSessionRecordSize);
static_assert(offsetof(StationSessionRecord, session_number) == 4);
static_assert(offsetof(StationSessionRecord, user_name) == 16);
static_assert(offsetof(StationSessionRecord, station_id) == 80);
static_assert(offsetof(StationSessionRecord, start_time_low) == 88);
static_assert(offsetof(StationSessionRecord, start_time_high) == 92);
static_assert(offsetof(StationSessionRecord, activity) == 96);
static_assert(offsetof(StationSessionRecord, zero_100) == 100);

static_assert(sizeof(TerminalInformationRecord) == kTerminalInformationRecordSize);
static_assert(offsetof(TerminalInformationRecord, card_number) == 4);
static_assert(offsetof(TerminalInformationRecord, zero_20) == 20);
static_assert(offsetof(TerminalInformationRecord, status) == 24);
static_assert(offsetof(TerminalInformationRecord, serial_number) == 28);
static_assert(offsetof(TerminalInformationRecord, model_text) == 32);
static_assert(offsetof(TerminalInformationRecord, version_text) == 160);
static_assert(offsetof(TerminalInformationRecord, terminal_kind) == 288);
static_assert(offsetof(TerminalInformationRecord, station_count) == 292);
static_assert(offsetof(TerminalInformationRecord, time_low) == 296);
static_assert(offsetof(TerminalInformationRecord, time_high) == 300);
static_assert(offsetof(TerminalInformationRecord, device_address) == 304);
static_assert(offsetof(TerminalInformationRecord, port_number) == 316);
static_assert(offsetof(TerminalInformationRecord, zero_320) == 320);

static_assert(sizeof(StationInformationRecord) == kStationInformationSize);
static_assert(offsetof(StationInformationRecord, state) == 8);
static_assert(offsetof(StationInformationRecord, display) == 12);
static_assert(offsetof(StationInformationRecord, high_part) == 16);
static_assert(offsetof(StationInformationRecord, low_part) == 32);
static_assert(offsetof(StationInformationRecord, user_name) == 36);
static_assert(offsetof(StationInformationRecord, station_id_again) == 108);

static_assert(sizeof(DisplayMode) == kDisplayModeSize);
static_assert(offsetof(DisplayMode, depth) == 8);
static_assert(offsetof(DisplayMode, refresh_rate) == 10);

static_assert(sizeof(SystemInfoRecord) == kSystemInfoRecordSize);
static_assert(offsetof(SystemInfoRecord, uptime_seconds) == 64);
static_assert(offsetof(SystemInfoRecord, display_or_family) == 68);

// 1 network device, 2 USB box, 4 PCI card; 0 for an unknown device type.
uint32_t terminal_kind_of(uint32_t device_type);

// `user_name` is the session's 8-bit user name.
StationSessionRecord make_station_session_record(uint32_t session_number, std::string_view user_name,
                                                 uint32_t station_id, FileTime start_time, uint32_t state);

struct TerminalInformationFields {
    uint32_t card_number = 0;  // terminal list only
    uint32_t serial_number = 0;
    std::string_view model_text;
    std::string_view version_text;
    uint32_t terminal_kind = 0;
    uint32_t station_count = 0;
    FileTime time{};  // terminal list only
    // As the DeviceRecord carries it, in network byte order; the record
    // holds it as a number whose most significant byte is the first octet,
    // the form the console reads.
    uint32_t device_address_network_order = 0;
    uint32_t port_number = 0;
};
TerminalInformationRecord make_terminal_information_record(const TerminalInformationFields& fields);

DisplayMode make_display_mode(uint32_t width, uint32_t height, uint16_t depth, uint16_t refresh_rate);

SystemInfoRecord make_system_info_record(std::string_view host_name, uint32_t uptime_seconds,
                                         uint32_t display_or_family);
