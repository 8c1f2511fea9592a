// Display numbers as the terminal service reads them from X display names.
#include "dbus/display_name.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
    const char* name;
    std::optional<int32_t> lenient;  // GetSessionId
    std::optional<int32_t> strict;   // GetOneProgram
};

const NameCase kNames[] = {
    {":3", 3, std::nullopt},
    {":3.0", 3, 3},
    {"host:3.1", 3, 3},
    {"a.b:3", 3, std::nullopt},  // the only '.' lies before the ':'
    {"3.0", std::nullopt, std::nullopt},
    {":.0", std::nullopt, std::nullopt},
    {"", std::nullopt, std::nullopt},
    {":", std::nullopt, std::nullopt},
    {": 12.0", 12, 12},  // leading blanks as atoi takes them
    {":-4.0", -4, -4},
    {":x.0", 0, 0},  // no digits give 0
    {":7abc.1", 7, 7},
    {"h:1:2.0", 1, 1},  // the number starts after the first ':'
    {":1.2.3", 1, 1},   // and ends at the last '.'
};

TEST(DisplayName, NumbersAsEachFormReadsThem) {
    for (const NameCase& c : kNames) {
        EXPECT_EQ(display_number_of(c.name), c.lenient) << '"' << c.name << '"';
        EXPECT_EQ(display_number_of_screen(c.name), c.strict) << '"' << c.name << '"';
    }
}

}  // namespace
