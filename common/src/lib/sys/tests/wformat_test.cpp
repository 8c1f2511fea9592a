/*
 * Pins down wformat through real calls: the text and length of a result that fits, the negative
 * answer and emptied buffer for one that does not, and a zero capacity that touches nothing. Where
 * a stray write must show, the buffer is first filled with x.
 */
#include "sys/wformat.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WformatTest, FormatsNarrowAndWideArgumentsAndAnswersTheLength) {
    wchar_t buffer[64];
    // The path gives 9 characters, the file name 11 and the number 2, so 22 without the
    // terminator.
    const int written = wformat(buffer, 64, L"%s%ls%d", "/var/opt/", L"Devices.xml", -5);
    EXPECT_EQ(std::wstring(buffer), L"/var/opt/Devices.xml-5");
    EXPECT_EQ(written, 22);
}

TEST(WformatTest, TextThatDoesNotFitIsNegativeAndLeavesNoCutOffText) {
    struct Case {
        std::size_t capacity;
        bool fits;
    };
    // "abcdef" needs seven wide characters with its terminator.
    for (const Case& c : {Case{6, false}, Case{7, true}, Case{1, false}}) {
        wchar_t buffer[16];
        std::wmemset(buffer, L'x', 16);
        const int written = wformat(buffer, c.capacity, L"%ls", L"abcdef");
        if (c.fits) {
            EXPECT_EQ(written, 6) << c.capacity;
            EXPECT_EQ(std::wstring(buffer), L"abcdef");
        } else {
            EXPECT_LT(written, 0) << c.capacity;
            EXPECT_EQ(buffer[0], L'\0') << c.capacity;
        }
        EXPECT_EQ(buffer[c.capacity], L'x') << "wrote past the capacity " << c.capacity;
    }
}

TEST(WformatTest, ZeroCapacityWritesNothing) {
    wchar_t buffer[2] = {L'x', L'x'};
    EXPECT_LT(wformat(buffer, 0, L"%ls", L"a"), 0);
    EXPECT_EQ(buffer[0], L'x');
}

}  // namespace
