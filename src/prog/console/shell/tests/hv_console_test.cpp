// The main window's pure helpers: discovery ranges and column settings.
#include "console/shell/hv_console.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace {

struct RangeCase {
    const char* text;
    int prefix;
    const char* first;  // "0" for none
    const char* last;
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.text << "/" << c.prefix; }

class RangeFromAddress : public testing::TestWithParam<RangeCase> {};

// inet_addr gives the address in network byte order, so the range's fields must be in that order
// too. It also reads a leading zero as octal, which is why the expected addresses are written
// without any.
std::uint32_t Word(const char* dotted) { return std::string(dotted) == "0" ? 0 : inet_addr(dotted); }

TEST_P(RangeFromAddress, GivesFirstAsEnteredAndLastWithHostBitsSet) {
    const AddressRange range = RangeFromAddressAndPrefix(QString::fromLatin1(GetParam().text), GetParam().prefix);
    EXPECT_EQ(range.first, Word(GetParam().first));
    EXPECT_EQ(range.last, Word(GetParam().last));
}

// The last address keeps the prefix bits and sets the rest. With prefix 4, the 10 (00001010)
// becomes 15 (00001111) and the other bytes 255; with prefix 30, only the two lowest bits are set,
// turning 1 into 3. Malformed text gives zero for both ends.
INSTANTIATE_TEST_SUITE_P(Table, RangeFromAddress,
                         testing::Values(RangeCase{"192.168.1.77", 24, "192.168.1.77", "192.168.1.255"},  // not masked
                                         RangeCase{"10.0.0.1", 30, "10.0.0.1", "10.0.0.3"},
                                         RangeCase{"10.1.2.3", 4, "10.1.2.3", "15.255.255.255"},
                                         RangeCase{"172.16.5.9", 16, "172.16.5.9", "172.16.255.255"},
                                         // Leading zeros are decimal, never octal.
                                         RangeCase{"010.0.0.010", 24, "10.0.0.10", "10.0.0.255"},
                                         RangeCase{"", 24, "0", "0"}, RangeCase{"10.0.0", 24, "0", "0"},
                                         RangeCase{"256.1.1.1", 24, "0", "0"}, RangeCase{"10.0.0.1 ", 24, "0", "0"},
                                         RangeCase{"ten.0.0.1", 24, "0", "0"}));

TEST(ColumnSetting, TwentyLittleEndianSlotsWithHiddenColumnsZero) {
    const QByteArray bytes = ColumnSetting({0x01020304, 0, 7});
    ASSERT_EQ(bytes.size(), 80);
    // The explicit length is needed because the literal holds zero bytes, which would otherwise
    // end it early.
    EXPECT_EQ(bytes.left(12), QByteArray("\x04\x03\x02\x01\0\0\0\0\x07\0\0\0", 12));
    // Three of the 20 four-byte slots are used, so the other 17 make up these 68 zero bytes.
    EXPECT_EQ(bytes.mid(12), QByteArray(68, '\0'));

    QList<int> many;
    for (int id = 1; id <= 25; ++id) many << id;
    const QByteArray cut = ColumnSetting(many);
    ASSERT_EQ(cut.size(), 80);
    // Slot 20 starts at byte 19 * 4 = 76, and its lowest byte comes first.
    EXPECT_EQ(static_cast<unsigned char>(cut[76]), 20u);  // slot 20 holds the 20th column; 21 to 25 dropped
}

}  // namespace
