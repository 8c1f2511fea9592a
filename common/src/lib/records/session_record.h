// The records in which the daemon describes its sessions to local clients:
// SessionRecord (notifications and the session list), the list header, and
// the per-display answers SessionInfoRecord and SessionProgramRecord.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sys/filetime.h"

constexpr uint16_t kSessionRecordTag = 22018;  // 0x5602, also the payload type of notifications
constexpr uint16_t kSessionRecordSize = 332;
constexpr uint32_t kSessionListHeaderSize = 44;
constexpr uint16_t kSessionListMark = 0x8C01;
constexpr size_t kSessionInfoRecordSize = 136;
constexpr size_t kSessionProgramRecordSize = 648;

#pragma pack(push, 1)
struct SessionRecord {
    uint16_t tag;  // kSessionRecordTag
    uint16_t device_type;
    uint32_t zero_4;
    uint32_t state;
    uint32_t zero_12;
    int32_t display_number;
    uint32_t station_id;
    uint32_t serial_number;
    char title[64];
    char device_name[64];     // host name of a network device, card model of a PCI station
    uint32_t device_address;  // IPv4, network byte order; 0 except for network devices
    uint32_t zero_160;
    uint32_t start_time_low;
    uint32_t start_time_high;
    char version[64];
    char user_name[32];
    char display_text[64];  // ":%d"
};

struct SessionListHeader {
    uint32_t zero_0;
    uint32_t header_size;  // kSessionListHeaderSize: where the first record begins
    uint16_t zero_8;
    uint16_t zero_10;
    uint16_t record_size;  // kSessionRecordSize
    uint16_t record_count;
    uint32_t zero_16;
    uint16_t zero_20;
    uint16_t zero_22;
    uint16_t record_tag;  // kSessionRecordTag
    uint16_t mark;        // kSessionListMark
    uint8_t zero_28[16];
};

struct SessionInfoRecord {
    uint32_t device_type;
    uint32_t station_id;
    char node_path[128];
};

struct SessionProgramRecord {
    uint32_t device_type;
    uint32_t station_id;
    char program[512];  // not terminated when it fills the field
    char folder[128];   // likewise
};
#pragma pack(pop)

static_assert(sizeof(SessionRecord) == kSessionRecordSize);
static_assert(offsetof(SessionRecord, device_type) == 2);
static_assert(offsetof(SessionRecord, state) == 8);
static_assert(offsetof(SessionRecord, display_number) == 16);
static_assert(offsetof(SessionRecord, station_id) == 20);
static_assert(offsetof(SessionRecord, serial_number) == 24);
static_assert(offsetof(SessionRecord, title) == 28);
static_assert(offsetof(SessionRecord, device_name) == 92);
static_assert(offsetof(SessionRecord, device_address) == 156);
static_assert(offsetof(SessionRecord, start_time_low) == 164);
static_assert(offsetof(SessionRecord, start_time_high) == 168);
static_assert(offsetof(SessionRecord, version) == 172);
static_assert(offsetof(SessionRecord, user_name) == 236);
static_assert(offsetof(SessionRecord, display_text) == 268);

static_assert(sizeof(SessionListHeader) == kSessionListHeaderSize);
static_assert(offsetof(SessionListHeader, header_size) == 4);
static_assert(offsetof(SessionListHeader, record_size) == 12);
static_assert(offsetof(SessionListHeader, record_count) == 14);
static_assert(offsetof(SessionListHeader, record_tag) == 24);
static_assert(offsetof(SessionListHeader, mark) == 26);
static_assert(offsetof(SessionListHeader, zero_28) == 28);

static_assert(sizeof(SessionInfoRecord) == kSessionInfoRecordSize);
static_assert(offsetof(SessionInfoRecord, station_id) == 4);
static_assert(offsetof(SessionInfoRecord, node_path) == 8);

static_assert(sizeof(SessionProgramRecord) == kSessionProgramRecordSize);
static_assert(offsetof(SessionProgramRecord, station_id) == 4);
static_assert(offsetof(SessionProgramRecord, program) == 8);
static_assert(offsetof(SessionProgramRecord, folder) == 520);

// What a session tells about itself in a SessionRecord.
struct SessionRecordFields {
    uint32_t device_type = 0;
    uint32_t state = 0;
    int32_t display_number = 0;
    uint32_t station_id = 0;
    uint32_t serial_number = 0;
    std::string_view title;
    std::string_view device_name;
    uint32_t device_address = 0;  // network byte order
    FileTime start_time{};
    std::string_view version;
    std::string_view user_name;  // empty without a user
};

// Every text is cut to leave its terminator inside the field; the display
// text is made from the display number.
SessionRecord make_session_record(const SessionRecordFields& fields);
SessionListHeader make_session_list_header(uint16_t record_count);
// The reply length of a list of `record_count` records.
constexpr size_t session_list_size(size_t record_count) {
    return kSessionListHeaderSize + kSessionRecordSize * record_count;
}

// Reserved bits of the list flags of the session list request.
constexpr uint32_t kSessionListReservedFlags = 0x3F;
// The session list request's results, the request server's codes.
constexpr int32_t kSessionListSuccess = 0;
constexpr int32_t kSessionListInvalidFlags = 87;
constexpr int32_t kSessionListTooSmall = 122;
// The session list request over `session_count` sessions: reserved list
// flags first, then whether the list fits `capacity`.
int32_t session_list_result(uint32_t list_flags, uint32_t capacity, size_t session_count);
// `node_path` is a session's whole 128-byte field.
SessionInfoRecord make_session_info_record(uint32_t device_type, uint32_t station_id, const char (&node_path)[128]);
SessionProgramRecord make_session_program_record(uint32_t device_type, uint32_t station_id, std::string_view program,
                                                 std::string_view folder);
