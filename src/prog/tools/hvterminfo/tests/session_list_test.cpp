// The session list reader and both output forms on exactly sized copies of
// the data, built with AddressSanitizer: any read past the data fails.
#include "records/session_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display_filter.h"
#include "session_list_image.h"
#include "terminal_print.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Three records after a 44-byte header, 44 + 3 * 332 = 1040 bytes in all. The station ids 1, 2 and
// 3 tell which records the reader returned, and in what order.
const std::vector<SessionSpec> kThree = {
    {.station_id = 1}, {.device_type = 2, .station_id = 2}, {.device_type = 3, .station_id = 3}};

// Takes the data by value, so the caller's list stays intact for the next case. The four bytes
// from `at` on must lie inside it.
Bytes with_u32(Bytes data, size_t at, uint32_t value) {
    std::memcpy(data.data() + at, &value, sizeof value);
    return data;
}

// Everything a record can be asked for, as the tool asks it.
void print_all(const std::vector<SessionRecord>& records) {
    FILE* sink = std::fopen("/dev/null", "w");
    for (const SessionRecord& record : records) {
        // Longer than the 64-byte display field, so it can match no record.
        if (display_selected(record, std::string(70, ':'))) ADD_FAILURE() << "a filter longer than the field";
        print_terminal_short(sink, record);
        print_terminal_verbose(sink, record, true);
    }
    std::fclose(sink);
}

TEST(SessionList, ListsThatDoNotAddUpGiveNothing) {
    const Bytes good = session_list_bytes(kThree);
    const uint32_t end = static_cast<uint32_t>(good.size());
    struct Case {
        const char* what;
        Bytes data;
    };
    // The offsets aim at different mistakes. 45 is one byte off the grid of 44 + n * 332, while
    // 1040 + 332 = 1372 is on the grid but past the end. 0xFFFFFFF0 plus one record wraps to 316
    // in 32 bits, and 44 - 332 * 13 is a huge unsigned value that thirteen record steps bring back
    // to 44.
    const Case cases[] = {
        {"empty", {}},
        {"shorter than the header", Bytes(good.begin(), good.begin() + 43)},
        {"first record inside the header", with_u32(good, 4, 40)},
        {"first record off the record grid", with_u32(good, 4, 45)},
        {"first record past the data", with_u32(good, 4, end + 332)},
        {"first record offset that wraps 32 bits", with_u32(good, 4, 0xFFFFFFF0)},
        {"first record offset that wraps to the grid", with_u32(good, 4, 44 - 332 * 13)},
        {"a record cut short", Bytes(good.begin(), good.end() - 1)},
        {"a byte too many",
         [&] {
             Bytes more = good;
             more.push_back(0);
             return more;
         }()},
    };
    for (const Case& c : cases) EXPECT_FALSE(read_session_list(c.data)) << c.what;
}

TEST(SessionList, RecordsFromTheHeadersOffsetUpToAZeroTag) {
    const Bytes good = session_list_bytes(kThree);
    struct Case {
        const char* what;
        Bytes data;
        std::vector<uint32_t> stations;
    };
    Bytes ended = good;
    // Clears just the first two bytes of the second record, at 376. The third record stays whole
    // behind it, yet is not reported.
    std::memset(ended.data() + session_list_size(1), 0, 2);
    // The first record where the header says, not right after the header.
    Bytes gap(good.size() + 332, 0xEE);
    std::memcpy(gap.data(), good.data(), 44);
    // The records move one record's length on, to 376. The bytes from 44 to there keep the 0xEE
    // filler, which is no zero tag if a reader starts too early.
    std::memcpy(gap.data() + 44 + 332, good.data() + 44, good.size() - 44);
    // The last two cases expect an empty list, which differs from nothing: the data was accepted
    // and holds no record.
    const Case cases[] = {
        {"the whole list", good, {1, 2, 3}},
        {"ended by a zero tag", ended, {1}},
        {"after a gap", with_u32(gap, 4, 44 + 332), {1, 2, 3}},
        {"offset at the end", with_u32(good, 4, static_cast<uint32_t>(good.size())), {}},
        {"header only", Bytes(good.begin(), good.begin() + 44), {}},
    };
    for (const Case& c : cases) {
        const std::optional<std::vector<SessionRecord>> records = read_session_list(c.data);
        ASSERT_TRUE(records) << c.what;
        std::vector<uint32_t> stations;
        for (const SessionRecord& r : *records) stations.push_back(r.station_id);
        EXPECT_EQ(stations, c.stations) << c.what;
        print_all(*records);
    }
}

// Texts that fill their fields without a terminator are printed only up to
// the field's end.
TEST(SessionList, UnterminatedTextsStayInsideTheirFields) {
    for (uint16_t device_type : {1, 2, 3, 7}) {
        SessionRecord record = session_record({.device_type = device_type});
        // Filled after session_record() has built the record, so that no terminator is left in any
        // of these fields.
        std::memset(record.title, 'T', sizeof record.title);
        std::memset(record.device_name, 'N', sizeof record.device_name);
        std::memset(record.version, 'V', sizeof record.version);
        std::memset(record.user_name, 'U', sizeof record.user_name);
        std::memset(record.display_text, 'D', sizeof record.display_text);
        const Bytes data = session_list_bytes(std::vector<SessionRecord>{record});
        const std::optional<std::vector<SessionRecord>> records = read_session_list(data);
        ASSERT_TRUE(records);
        char* text = nullptr;
        size_t size = 0;
        FILE* out = open_memstream(&text, &size);
        print_terminal_verbose(out, records->at(0), true);
        // Closing the stream settles `text` and `size`; the buffer is then the test's to free.
        std::fclose(out);
        const std::string printed(text, size);
        std::free(text);
        // The newline straight after the 32 or 64 letters shows that nothing of a neighbouring
        // field was printed.
        EXPECT_NE(printed.find("\tUser name: " + std::string(32, 'U') + "\n"), std::string::npos) << printed;
        EXPECT_NE(printed.find("\tDisplay: " + std::string(64, 'D') + "\n"), std::string::npos) << printed;
        EXPECT_NE(printed.find("\tDevice Name: " + std::string(64, 'N') + "\n"), std::string::npos) << printed;
    }
}

}  // namespace
