// The -d argument: only ids the daemon can have reach the bus.
#include <gtest/gtest.h>

#include <optional>

#include "session_id.h"

namespace {

struct IdCase {
    const char* text;
    std::optional<uint32_t> id;
};

TEST(SessionId, ReadsTheLeadingDecimalNumberInRange) {
    const IdCase cases[] = {
        {"44", 44u},
        {"12x", 12u},  // the number at the start counts
        {" 7", 7u},    // strtol passes leading white space
        {"+9", 9u},
        {"010", 10u},  // decimal, not octal
        {"4294967295", 4294967295u},
        {"0", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"-5", std::nullopt},  // would reach the bus as 4294967291
        {"-0", std::nullopt},
        {"4294967296", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"-99999999999999999999999", std::nullopt},
    };
    for (const IdCase& c : cases) EXPECT_EQ(hvsessionctl::parse_session_id(c.text), c.id) << '"' << c.text << '"';
    EXPECT_EQ(hvsessionctl::parse_session_id(nullptr), std::nullopt);
}

}  // namespace
