/*
 * Builds the fixed-size records of the station and system APIs. Each builder zeroes its record,
 * sets the size field where the format has one, and converts 8-bit text to UTF-16LE fields. The
 * values that need translating are the device type, the session state and the byte order of the
 * device address.
 */
#include "records/station_records.h"

#include <arpa/inet.h>

#include "records/identity.h"
#include "records/text_field.h"

uint32_t terminal_kind_of(uint32_t device_type) {
    switch (device_type) {
    case DEVICE_TYPE_NETWORK: return TERMINAL_KIND_NETWORK;
    case DEVICE_TYPE_PCI_STATION: return TERMINAL_KIND_PCI_CARD;
    case DEVICE_TYPE_USB_BOX: return TERMINAL_KIND_USB_BOX;
    // Zero is none of the TerminalKind values, so a caller can tell an unknown device type from a
    // real kind.
    default: return 0;
    }
}

StationSessionRecord make_station_session_record(uint32_t session_number, std::string_view user_name,
                                                 uint32_t station_id, FileTime start_time, uint32_t state) {
    StationSessionRecord record{};
    // read_station_session_list stops at a record whose size field differs from this constant, so
    // it must be set.
    record.record_size = kStationSessionRecordSize;
    record.session_number = session_number;
    record.two_8 = 2;
    record.two_12 = 2;
    write_utf16_field(record.user_name, user_name);
    record.station_id = station_id;
    record.start_time_low = start_time.low;
    record.start_time_high = start_time.high;
    // Two states count as running and give 200; every other value, known or not, gives 800.
    record.activity = (state == SESSION_STARTED || state == SESSION_AUTHORIZED) ? kActivityRunning : kActivityIdle;
    return record;
}

TerminalInformationRecord make_terminal_information_record(const TerminalInformationFields& fields) {
    TerminalInformationRecord record{};
    record.record_size = kTerminalInformationRecordSize;
    record.card_number = fields.card_number;
    record.status = kTerminalStatusWorking;
    record.serial_number = fields.serial_number;
    write_utf16_field(record.model_text, fields.model_text);
    write_utf16_field(record.version_text, fields.version_text);
    record.terminal_kind = fields.terminal_kind;
    record.station_count = fields.station_count;
    record.time_low = fields.time.low;
    record.time_high = fields.time.high;
    record.device_address = ntohl(fields.device_address_network_order);
    record.port_number = fields.port_number;
    return record;
}

DisplayMode make_display_mode(uint32_t width, uint32_t height, uint16_t depth, uint16_t refresh_rate) {
    DisplayMode mode{};
    mode.width = width;
    mode.height = height;
    mode.depth = depth;
    mode.refresh_rate = refresh_rate;
    return mode;
}

SystemInfoRecord make_system_info_record(std::string_view host_name, uint32_t uptime_seconds,
                                         uint32_t display_or_family) {
    SystemInfoRecord record{};
    write_utf16_field(record.host_name, host_name);
    record.uptime_seconds = uptime_seconds;
    // Stored as given: the field means a display number in a request and a family mask in an
    // answer, and the caller picks which.
    record.display_or_family = display_or_family;
    return record;
}
