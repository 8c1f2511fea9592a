/*
 * Checks which log lines are let through, how their prefix is built and where they are cut. The
 * logger's state is process-wide, so SetUp reopens it at INFO and points its sink at the fixture's
 * vector, and TearDown takes the sink away. Tests then set the threshold and categories, write
 * narrow or wide text, and compare the captured lines. A line must pass both the threshold and its
 * category to reach the sink.
 */
#include "sys/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        log_open("test", true, LOG_LEVEL_INFO);
        log_set_sink(&LogTest::Capture, &lines_);
    }
    // The sink's context points at lines_, a member of this fixture, so it must be detached before
    // the fixture is destroyed.
    void TearDown() override { log_set_sink(nullptr, nullptr); }

    static void Capture(const char* line, void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back(line);
    }

    // log_write_wide takes a va_list, so this variadic wrapper builds one. The fixed file and line
    // show up in the prefix when the threshold is VERBOSE, as in "DEBUG:w.c:7: n=5".
    void WriteWide(int level, int category, const wchar_t* format, ...) {
        va_list args;
        va_start(args, format);
        log_write_wide("w.c", 7, level, category, format, args);
        va_end(args);
    }

    std::vector<std::string> lines_;
};

// One row of the filter table. File and line appear in the expected text when the threshold is
// VERBOSE, and a category other than 0 appears in brackets, as in "WARN[5]: text".
struct LineCase {
    int threshold;
    int level;
    int category;
    bool category_on;
    const char* file;
    int line;
    const char* expected;  // nullptr: dropped
};

TEST_F(LogTest, FilterAndPrefixTable) {
    const LineCase cases[] = {
        {LOG_LEVEL_INFO, LOG_LEVEL_VERBOSE, 0, true, "a.c", 1, nullptr},
        {LOG_LEVEL_INFO, LOG_LEVEL_DEBUG, 0, true, "a.c", 1, nullptr},
        {LOG_LEVEL_INFO, LOG_LEVEL_INFO, 0, true, nullptr, 0, "INFO: text"},
        {LOG_LEVEL_INFO, LOG_LEVEL_WARN, 5, true, nullptr, 0, "WARN[5]: text"},
        {LOG_LEVEL_INFO, LOG_LEVEL_FAULT, 3, false, nullptr, 0, nullptr},
        {LOG_LEVEL_INFO, LOG_LEVEL_FAULT, 0, true, nullptr, 0, "FAULT: text"},
        {LOG_LEVEL_VERBOSE, LOG_LEVEL_DEBUG, 0, true, "file.c", 12, "DEBUG:file.c:12: text"},
        {LOG_LEVEL_VERBOSE, LOG_LEVEL_VERBOSE_ERROR, 2, true, "x.c", 3, "VERBOSE ERROR[2]:x.c:3: text"},
        {LOG_LEVEL_VERBOSE, LOG_LEVEL_VERBOSE, 0, true, nullptr, 9, "VERBOSE:(null):9: text"},
    };
    for (const LineCase& c : cases) {
        lines_.clear();
        log_set_threshold(c.threshold);
        // Start from no categories, so that one enabled by an earlier row cannot let this row
        // through. The FAULT row with category 3 off shows that a high level does not bypass the
        // category filter.
        log_disable_all_categories();
        if (c.category_on) log_enable_category(c.category);
        log_printf(c.file, c.line, c.level, c.category, "%s", "text");
        SCOPED_TRACE(testing::Message() << "level " << c.level << " category " << c.category);
        if (c.expected) {
            ASSERT_EQ(lines_.size(), 1u);
            EXPECT_EQ(lines_[0], c.expected);
        } else {
            EXPECT_TRUE(lines_.empty());
        }
    }
}

TEST_F(LogTest, FatalErrorExampleLine) {
    log_printf(nullptr, 0, LOG_LEVEL_FAULT, 0, "Fatal error: %d", 7);
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_EQ(lines_[0], "FAULT: Fatal error: 7");
}

TEST_F(LogTest, OpenSwitchesOnlyCategoryZero) {
    // With every category on beforehand, the single captured line shows that log_open turned the
    // others off. It also shows that the sink set in SetUp survives a second log_open.
    log_enable_all_categories();
    log_open("test", true, LOG_LEVEL_INFO);
    for (int category = 0; category < kLogCategoryCount; ++category) {
        log_printf(nullptr, 0, LOG_LEVEL_ERROR, category, "c");
    }
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_EQ(lines_[0], "ERROR: c");
}

TEST_F(LogTest, LongLineIsCutAt2047Characters) {
    std::string huge(5000, 'x');
    log_printf(nullptr, 0, LOG_LEVEL_INFO, 0, "%s", huge.c_str());
    ASSERT_EQ(lines_.size(), 1u);
    // The limit covers the prefix too: 6 characters of "INFO: " leave room for 2041 of the 5000.
    EXPECT_EQ(lines_[0].size(), 2047u);
    EXPECT_EQ(lines_[0].substr(0, 6), "INFO: ");

    lines_.clear();
    log_set_threshold(LOG_LEVEL_VERBOSE);
    // Here the file name alone overruns the limit, so the cut falls inside the prefix, before the
    // message is reached.
    std::string long_file(3000, 'f');
    log_printf(long_file.c_str(), 1, LOG_LEVEL_DEBUG, 0, "after");
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_EQ(lines_[0].size(), 2047u);
}

TEST_F(LogTest, WideLinesAreNarrowedToLowBytes) {
    log_enable_category(4);
    WriteWide(LOG_LEVEL_WARN, 4, L"%ls", L"caf\u00e9 \u0141");  // U+0141 keeps its low byte 0x41
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_EQ(lines_[0], "WARN[4]: caf\xe9 A");

    lines_.clear();
    log_set_threshold(LOG_LEVEL_VERBOSE);
    WriteWide(LOG_LEVEL_DEBUG, 0, L"n=%d", 5);
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_EQ(lines_[0], "DEBUG:w.c:7: n=5");
}

TEST_F(LogTest, WideLongLineIsCut) {
    std::wstring huge(5000, L'y');
    WriteWide(LOG_LEVEL_INFO, 0, L"%ls", huge.c_str());
    ASSERT_EQ(lines_.size(), 1u);
    // Cut to exactly 2047 characters: the line fills the buffer up to its terminator.
    EXPECT_EQ(lines_[0], "INFO: " + std::string(2047 - 6, 'y'));
}

TEST_F(LogTest, ThresholdAccessors) {
    log_set_threshold(LOG_LEVEL_WARN);
    EXPECT_EQ(log_get_threshold(), LOG_LEVEL_WARN);
    EXPECT_STREQ(log_threshold_name(), "WARN");
    // INFO ranks below the WARN threshold and is off, while ERROR ranks above it and is on.
    EXPECT_FALSE(log_level_enabled(LOG_LEVEL_INFO));
    EXPECT_TRUE(log_level_enabled(LOG_LEVEL_ERROR));
}

}  // namespace
