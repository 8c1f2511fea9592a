/*
 * Turns received bytes into console records and UTF-16 text. Both list readers share one template
 * that differs only in record type and expected size, so they stop for the same reasons.
 */
#include "records/record_list_reader.h"

#include <cstring>

namespace {

template <class Record>
std::vector<Record> read_list(std::span<const uint8_t> bytes, uint32_t count, uint32_t size) {
    std::vector<Record> records;
    // Division drops a partial tail: 400 bytes hold two 164-byte session records and the last 72
    // bytes are ignored.
    const size_t whole = bytes.size() / sizeof(Record);
    for (size_t index = 0; index < count && index < whole; ++index) {
        Record record;
        std::memcpy(&record, bytes.data() + index * sizeof(Record), sizeof(Record));
        // A wrong size field ends the list but keeps the records before it.
        if (record.record_size != size) break;
        records.push_back(record);
    }
    return records;
}

}  // namespace

std::vector<StationSessionRecord> read_station_session_list(std::span<const uint8_t> bytes, uint32_t count) {
    return read_list<StationSessionRecord>(bytes, count, kStationSessionRecordSize);
}

std::vector<TerminalInformationRecord> read_terminal_information_list(std::span<const uint8_t> bytes, uint32_t count) {
    return read_list<TerminalInformationRecord>(bytes, count, kTerminalInformationRecordSize);
}

std::u16string read_utf16_text(std::span<const uint8_t> bytes) {
    std::u16string text;
    for (size_t offset = 0; offset + 1 < bytes.size(); offset += 2) {
        // The low byte comes first: 0x41, 0x00 gives 0x0041.
        const char16_t unit = static_cast<char16_t>(bytes[offset] | bytes[offset + 1] << 8);
        if (unit == 0) break;
        text.push_back(unit);
    }
    return text;
}
