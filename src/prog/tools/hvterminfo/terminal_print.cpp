/*
 * Turns one record into text, as a single line or as a block that ends with an empty line. Both
 * forms take the name from name_shown() and the state from station_state_name(), and put_line()
 * writes out each finished line. Record texts pass through printable() before they join a line, so
 * the newlines in the output are put_line()'s own.
 */
#include "terminal_print.h"

#include <cstring>
#include <string_view>

#include "records/identity.h"

namespace {

struct DeviceTexts {
    const char* letter;
    const char* family;
};

// Types outside 1 to 3 still print, as "?" in the short form and "Unknown" in the block.
DeviceTexts device_texts(uint32_t device_type) {
    switch (device_type) {
    case 1: return {"P", "P-series"};
    case 2: return {"Q", "Q-series"};
    case 3: return {"W", "W-series"};
    default: return {"?", "Unknown"};
    }
}

// The PCI-card station shows its title, the others their device name.
std::string name_shown(const SessionRecord& record) {
    switch (record.device_type) {
    case 1:
    case 3: return printable_field(record.device_name);
    case 2: return printable_field(record.title);
    default: return "?";
    }
}

void put_line(FILE* out, std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

}  // namespace

namespace terminal_print_detail {

std::string printable(const char* field, size_t size) {
    std::string text(field, strnlen(field, size));
    for (char& c : text) {
        // The cast matters where char is signed: a byte such as 0xC3 would be negative there,
        // compare below 0x20 and turn into '?'. Bytes from 0x80 up are kept.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return text;
}

}  // namespace terminal_print_detail

const char* station_state_name(uint32_t state) {
    static const char* const kNames[] = {"UNINITIALIZED", "INITIALIZED", "STARTED", "AUTHORIZED", "SUSPENDED"};
    // The bound is checked before the table is read: state 4 gives SUSPENDED, 5 and above
    // _UNKNOWN_.
    return state < std::size(kNames) ? kNames[state] : "_UNKNOWN_";
}

void print_terminal_short(FILE* out, const SessionRecord& record) {
    const uint32_t device_type = record.device_type;
    put_line(out, std::string("Type: ") + device_texts(device_type).letter +
                      " Display: " + printable_field(record.display_text) + " " + name_shown(record) + " (" +
                      station_state_name(record.state) + ")");
}

void print_terminal_verbose(FILE* out, const SessionRecord& record, bool assigned_devices_line) {
    const uint32_t device_type = record.device_type;
    const uint32_t station_id = record.station_id;
    put_line(out, "<" + name_shown(record) + "> (" + station_state_name(record.state) + ")");
    put_line(out, "  Terminal Information: ");
    put_line(out, std::string("\tDevice Type: ") + device_texts(device_type).family);
    put_line(out, "\tDevice Name: " + printable_field(record.device_name));
    if (device_type == 2) {
        // The low four bits of the station id: 4115 is 0x1013, which gives 3.
        put_line(out, "\tDevice subport: " + std::to_string(static_cast<int32_t>(station_id & 15)));
    }
    if (device_type == 1) {
        // No space after the colon: the text brings its own leading blank, if it has one.
        put_line(out, "\tDevice version:" + printable_field(record.version));
        uint8_t address[4];
        // Read as bytes in memory order, so a network-order address needs no swapping: C0 A8 01 14
        // gives 192.168.1.20.
        std::memcpy(address, reinterpret_cast<const uint8_t*>(&record) + offsetof(SessionRecord, device_address),
                    sizeof address);
        put_line(out, "\tDevice IP: " + std::to_string(address[0]) + "." + std::to_string(address[1]) + "." +
                          std::to_string(address[2]) + "." + std::to_string(address[3]));
    }
    put_line(out, "\tDevice Serial: " + std::to_string(static_cast<uint32_t>(record.serial_number)));
    put_line(out, "  Session information: ");
    // Signed, unlike the serial above: 0xFFFFFFFF prints as -1 here and as 4294967295 there.
    put_line(out, "\tStationId: " + std::to_string(static_cast<int32_t>(station_id)));
    put_line(out, "\tDisplay: " + printable_field(record.display_text));
    put_line(out, "\tUser name: " + printable_field(record.user_name));
    if (assigned_devices_line) put_line(out, "  Assigned devices:");
    put_line(out, "");
}
