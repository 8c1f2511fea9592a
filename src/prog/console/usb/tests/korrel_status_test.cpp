// The driver's station records: complete records up to the first that
// cannot be read whole.
#include "console/usb/korrel_status.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace {

TEST(KorrelStatus, ReadsCompleteRecordsUpToTheFirstBadOne) {
    struct Case {
        const char* text;
        std::vector<int> sixth;  // the sixth number of each record read
    };
    const Case cases[] = {
        {"", {}},
        {"st 0 1 2 3 4 18\n", {18}},
        {"st 0 1 2 3 4 18\nst 1 0 0 0 0 16\n", {18, 16}},
        {"st 0 1 2 3 4 18 st 1 0 0 0 0 16", {18, 16}},                  // white space of any kind
        {"  st\t0 1\n2 3 4 18\r\n", {18}},                              // a record across lines
        {"st 0 1 2 3 4 18\nst 1 0 0 0 0\n", {18}},                      // the last one short
        {"st 0 1 2 3 4 18\nst 1 0 x 0 0 16\nst 2 0 0 0 0 32\n", {18}},  // no number: stop
        {"st 0 1 2 3 4 99999999999\n", {}},                             // out of range
        {"st -1 -2 0 0 0 -7\n", {-7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<int> sixth;
        for (const KorrelStatusRecord& record : ParseKorrelStatus(c.text)) sixth.push_back(record.numbers[5]);
        EXPECT_EQ(sixth, c.sixth);
    }
    const auto records = ParseKorrelStatus("card7 3 5 0 0 0 53\n");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].word, "card7");
    EXPECT_EQ(records[0].numbers, (std::array<int, 6>{3, 5, 0, 0, 0, 53}));
}

TEST(KorrelStatus, MissingFileIsNotOpened) {
    TempDir dir;
    bool opened = true;
    EXPECT_TRUE(ReadKorrelStatus(QString::fromStdString(dir.File("status")), &opened).empty());
    EXPECT_FALSE(opened);
    write_text(dir.File("status"), "st 0 1 0 0 0 18\n");
    EXPECT_EQ(ReadKorrelStatus(QString::fromStdString(dir.File("status")), &opened).size(), 1u);
    EXPECT_TRUE(opened);
}

}  // namespace
