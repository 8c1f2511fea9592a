// Session lists as a daemon would send them, and ones it never would: the
// records are made by the records library and then given the device types,
// states and texts that a test needs.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "records/record_bytes.h"
#include "records/session_record.h"
#include "records/text_field.h"

struct SessionSpec {
    uint16_t device_type = 1;
    uint32_t state = 2;
    uint32_t station_id = 4936;
    uint32_t serial = 1234;
    std::string title = "Session 1";
    std::string device_name = "thin-01";
    uint32_t address_network_order = 0x1401A8C0;  // 192.168.1.20
    std::string version = " KELD 4300 (2)  Ver 3.1";
    std::string user = "alice";
    std::string display_text = ":100";
};

inline SessionRecord session_record(const SessionSpec& spec) {
    SessionRecordFields fields;
    fields.device_type = spec.device_type;
    fields.state = spec.state;
    fields.station_id = spec.station_id;
    fields.serial_number = spec.serial;
    fields.title = spec.title;
    fields.device_name = spec.device_name;
    fields.device_address = spec.address_network_order;
    fields.version = spec.version;
    fields.user_name = spec.user;
    SessionRecord record = make_session_record(fields);
    // Display texts with a name are not made from a number.
    write_text_field(record.display_text, spec.display_text);
    return record;
}

inline std::vector<uint8_t> session_list_bytes(const std::vector<SessionRecord>& records) {
    std::vector<uint8_t> bytes(session_list_size(records.size()));
    const auto header = record_bytes(make_session_list_header(static_cast<uint16_t>(records.size())));
    std::memcpy(bytes.data(), header.data(), header.size());
    for (size_t i = 0; i < records.size(); ++i) {
        std::memcpy(bytes.data() + session_list_size(i), &records[i], kSessionRecordSize);
    }
    return bytes;
}

inline std::vector<uint8_t> session_list_bytes(const std::vector<SessionSpec>& specs) {
    std::vector<SessionRecord> records;
    for (const SessionSpec& spec : specs) records.push_back(session_record(spec));
    return session_list_bytes(records);
}
