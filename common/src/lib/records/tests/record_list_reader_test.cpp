/*
 * Feeds hand-built byte buffers to the list and text readers and checks where each one stops. The
 * record buffers come from the same make functions the program uses, so a test only has to shorten
 * the bytes, change the count or damage a size field. The text cases do the same for a missing
 * terminator and an odd last byte.
 */
#include "records/record_list_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Station ids run from 0x40, so a caller can tell by the id that the record at each index is the
// one written there.
std::vector<uint8_t> session_list(uint32_t sessions) {
    std::vector<uint8_t> bytes;
    for (uint32_t index = 0; index < sessions; ++index) {
        const StationSessionRecord record = make_station_session_record(index + 1, "u", 0x40 + index, {}, 2);
        const auto* begin = reinterpret_cast<const uint8_t*>(&record);
        bytes.insert(bytes.end(), begin, begin + sizeof record);
    }
    return bytes;
}

TEST(ReadStationSessionList, OnlyWholeCheckedRecordsUpToTheCount) {
    const std::vector<uint8_t> three = session_list(3);
    struct Case {
        const char* name;
        size_t bytes;
        uint32_t count;
        size_t read;
    };
    const Case cases[] = {
        {"all", three.size(), 3, 3},
        {"count smaller than the bytes", three.size(), 2, 2},
        {"count larger than the bytes", three.size(), 40, 3},
        {"last record cut short", three.size() - 1, 3, 2},
        {"nothing", 0, 3, 0},
    };
    // Three records take 3 * 164 = 492 bytes; with 491 the third is no longer whole and only two
    // come back.
    for (const Case& c : cases) {
        const auto records = read_station_session_list({three.data(), c.bytes}, c.count);
        ASSERT_EQ(records.size(), c.read) << c.name;
        for (size_t index = 0; index < records.size(); ++index) EXPECT_EQ(records[index].station_id, 0x40 + index);
    }
    // A wrong size field ends the list there.
    std::vector<uint8_t> broken = three;
    // This is the low byte of the second record's size field: 164 (0xA4) becomes 153 (0x99), so
    // only the first record is returned although the third is intact.
    broken[kStationSessionRecordSize] = 0x99;
    EXPECT_EQ(read_station_session_list(broken, 3).size(), 1u);
}

TEST(ReadTerminalInformationList, ChecksTheSizeField) {
    TerminalInformationFields fields;
    fields.station_count = 2;
    const TerminalInformationRecord record = make_terminal_information_record(fields);
    std::vector<uint8_t> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    ASSERT_EQ(read_terminal_information_list(bytes, 1).size(), 1u);
    EXPECT_EQ(read_terminal_information_list(bytes, 1)[0].station_count, 2u);
    // The size 372 is 0x0174; clearing its low byte leaves 0x0100, which no longer matches.
    bytes[0] = 0;
    EXPECT_TRUE(read_terminal_information_list(bytes, 1).empty());
}

TEST(ReadUtf16Text, UpToTheTerminatingUnit) {
    const std::pair<std::vector<uint8_t>, std::u16string> cases[] = {
        {{'a', 0, 'b', 0, 0, 0, 'c', 0}, u"ab"},
        {{'a', 0, 'b', 0}, u"ab"},
        {{'a', 0, 'b'}, u"a"},
        {{0x41, 0x01}, u"\u0141"},
        {{}, u""},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(read_utf16_text(bytes), text);
}

}  // namespace
