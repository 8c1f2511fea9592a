/*
 * Tests the conversions between Unix time and a 64-bit count of 100-nanosecond units since 1601,
 * held as two 32-bit words. A table fixes exact values in both directions, random times check the
 * round trip, and the clock readings are compared with time(). The local time tests pin the time
 * zone, since their expected fields depend on it.
 */
#include "sys/filetime.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdlib>
#include <ctime>
#include <random>
#include <string>

namespace {

// 1970-01-01 in units since 1601: 11644473600 seconds times 10000000.
constexpr uint64_t kEpoch = 116444736000000000ULL;

// The way back has its own expected fields because anything finer than 100 ns is lost.
struct TimeCase {
    const char* what;
    int64_t seconds;
    int64_t nanoseconds;
    uint64_t value;
    int64_t back_seconds;
    int back_nanoseconds;
};

// GoogleTest finds this by overload and prints the case's name instead of raw bytes.
void PrintTo(const TimeCase& c, std::ostream* out) { *out << c.what; }

// Times before 1970 must floor: -1 s plus 500000000 ns is half a second before the epoch, kEpoch -
// 5000000, and must come back as that same pair, not as 0 and a negative fraction.
const TimeCase kTimeCases[] = {
    {"unix epoch", 0, 0, kEpoch, 0, 0},
    {"1970-01-01 00:00:01.5", 1, 500000000, kEpoch + 15000000, 1, 500000000},
    {"nanoseconds below one unit are dropped", 0, 199, kEpoch + 1, 0, 100},
    {"one second before 1970", -1, 0, kEpoch - 10000000, -1, 0},
    {"half a second before 1970 floors to -1", -1, 500000000, kEpoch - 5000000, -1, 500000000},
    {"the 1601 origin", -11644473600LL, 0, 0, -11644473600LL, 0},
    {"2000-01-01 spans both words", 946684800, 0, 0x01BF53EB256D4000ULL, 946684800, 0},
    {"2106, past 32-bit seconds", 4294967296LL, 0, 0x0236485ED53E8000ULL, 4294967296LL, 0},
};

class FileTimeTable : public ::testing::TestWithParam<TimeCase> {};

TEST_P(FileTimeTable, ConvertsBothWays) {
    const TimeCase& c = GetParam();
    const FileTime time = filetime_from_time(c.seconds, c.nanoseconds);
    EXPECT_EQ(filetime_value(time), c.value) << c.what;
    EXPECT_EQ(time.low, static_cast<uint32_t>(c.value)) << c.what;
    EXPECT_EQ(time.high, static_cast<uint32_t>(c.value >> 32)) << c.what;
    // A value no conversion should produce, so an output left unwritten shows up.
    int nanoseconds = -7;
    EXPECT_EQ(filetime_to_time(time, &nanoseconds), c.back_seconds) << c.what;
    EXPECT_EQ(nanoseconds, c.back_nanoseconds) << c.what;
    EXPECT_EQ(filetime_to_time(time, nullptr), c.back_seconds) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, FileTimeTable, ::testing::ValuesIn(kTimeCases));

TEST(FileTime, TimevalFormUsesMicroseconds) {
    EXPECT_EQ(filetime_value(filetime_from_timeval(1, 250000)), kEpoch + 12500000);
    // -2 s plus 999999 microseconds is -20000000 + 9999990 units.
    EXPECT_EQ(filetime_value(filetime_from_timeval(-2, 999999)), kEpoch - 20000000 + 9999990);
}

TEST(FileTime, RandomTimesRoundTrip) {
    // The fixed seed repeats the same times on every run.
    std::mt19937_64 random(20021);
    std::uniform_int_distribution<int64_t> seconds(-11644473600LL, 40000000000LL);
    std::uniform_int_distribution<int64_t> hundreds(0, 9999999);
    for (int i = 0; i < 2000; ++i) {
        const int64_t s = seconds(random);
        // Whole multiples of 100 ns, so the round trip can be exact.
        const int64_t ns = hundreds(random) * 100;
        int back_ns = 0;
        ASSERT_EQ(filetime_to_time(filetime_from_time(s, ns), &back_ns), s);
        ASSERT_EQ(back_ns, ns);
    }
}

TEST(FileTime, NowFollowsTheSystemClock) {
    // Starts with nonzero words so that a call that writes nothing fails the checks below.
    FileTime whole{1, 2};
    const time_t before = time(nullptr);
    ASSERT_EQ(filetime_now(&whole), 0);
    const time_t after = time(nullptr);
    int nanoseconds = -1;
    const int64_t seconds = filetime_to_time(whole, &nanoseconds);
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
    EXPECT_EQ(nanoseconds, 0);

    FileTime precise{};
    EXPECT_EQ(sys_filetime_now(&precise), &precise);
    EXPECT_GE(filetime_value(precise), filetime_value(whole));
    // Less than 2 seconds: up to one for the fraction missing from whole, the rest for delay
    // between the calls.
    EXPECT_LT(filetime_value(precise) - filetime_value(whole), 20000000u);
}

class LocalTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = getenv("TZ");
        had_tz_ = tz != nullptr;
        // Copied, because the setenv below may invalidate the pointer from getenv.
        if (had_tz_) saved_tz_ = tz;
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    void TearDown() override {
        if (had_tz_)
            setenv("TZ", saved_tz_.c_str(), 1);
        else
            unsetenv("TZ");
        // The C library must reread TZ, or later tests would keep UTC.
        tzset();
    }

private:
    bool had_tz_ = false;
    std::string saved_tz_;
};

TEST_F(LocalTimeTest, BreaksDownBeforeAndAfter1970) {
    struct tm local {};
    // 3661 seconds past midnight is 01:01:01 on 2000-01-01; tm_year counts from 1900.
    const FileTime y2k = filetime_from_time(946684800 + 3661, 0);
    ASSERT_EQ(filetime_to_localtime(&y2k, &local), 0);
    EXPECT_EQ(local.tm_year, 100);
    EXPECT_EQ(local.tm_yday, 0);
    EXPECT_EQ(local.tm_hour, 1);
    EXPECT_EQ(local.tm_min, 1);
    EXPECT_EQ(local.tm_sec, 1);

    // One day before the epoch is 1969-12-31, and tm_mon counts from 0.
    const FileTime before = filetime_from_time(-86400, 0);
    ASSERT_EQ(filetime_to_localtime(&before, &local), 0);
    EXPECT_EQ(local.tm_year, 69);
    EXPECT_EQ(local.tm_mon, 11);
    EXPECT_EQ(local.tm_mday, 31);

    // -1 seconds is the conversion's failure mark.
    const FileTime minus_one = filetime_from_time(-1, 0);
    EXPECT_EQ(filetime_to_localtime(&minus_one, &local), -1);
}

}  // namespace
