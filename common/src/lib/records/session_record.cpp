/*
 * Builds the session records and list header that go to local clients, and decides the result code
 * of a list request. Each builder starts from a zeroed structure and then fills in the known
 * fields, so the zero_ fields and unused bytes need no code of their own. Sizes, tags and offsets
 * come from the header, where static_asserts pin them.
 */
#include "records/session_record.h"

#include <cstring>

#include "records/identity.h"
#include "records/text_field.h"

SessionRecord make_session_record(const SessionRecordFields& fields) {
    SessionRecord record{};
    record.tag = kSessionRecordTag;
    // The record has only 16 bits for the device type, so higher bits of the 32-bit field are
    // dropped.
    record.device_type = static_cast<uint16_t>(fields.device_type);
    record.state = fields.state;
    record.display_number = fields.display_number;
    record.station_id = fields.station_id;
    record.serial_number = fields.serial_number;
    write_text_field(record.title, fields.title);
    write_text_field(record.device_name, fields.device_name);
    record.device_address = fields.device_address;
    record.start_time_low = fields.start_time.low;
    record.start_time_high = fields.start_time.high;
    write_text_field(record.version, fields.version);
    write_text_field(record.user_name, fields.user_name);
    write_text_field(record.display_text, display_text(fields.display_number));
    return record;
}

SessionListHeader make_session_list_header(uint16_t record_count) {
    SessionListHeader header{};
    header.header_size = kSessionListHeaderSize;
    header.record_size = kSessionRecordSize;
    header.record_count = record_count;
    header.record_tag = kSessionRecordTag;
    header.mark = kSessionListMark;
    return header;
}

int32_t session_list_result(uint32_t list_flags, uint32_t capacity, size_t session_count) {
    // Tested before capacity, so a request that fails on both counts gets 87, not 122.
    if (list_flags & kSessionListReservedFlags) return kSessionListInvalidFlags;
    // Two sessions need 44 + 2 * 332 = 708 bytes; a capacity of 707 is too small and 708 fits.
    if (capacity < session_list_size(session_count)) return kSessionListTooSmall;
    return kSessionListSuccess;
}

SessionInfoRecord make_session_info_record(uint32_t device_type, uint32_t station_id, const char (&node_path)[128]) {
    SessionInfoRecord record{};
    record.device_type = device_type;
    record.station_id = station_id;
    // Copies all 128 bytes, including whatever follows a terminator.
    std::memcpy(record.node_path, node_path, sizeof record.node_path);
    return record;
}

SessionProgramRecord make_session_program_record(uint32_t device_type, uint32_t station_id, std::string_view program,
                                                 std::string_view folder) {
    SessionProgramRecord record{};
    record.device_type = device_type;
    record.station_id = station_id;
    write_full_text_field(record.program, program);
    write_full_text_field(record.folder, folder);
    return record;
}
