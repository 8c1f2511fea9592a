/*
 * Checks date formatting, user name rules, data file paths and the release of a byte buffer. The
 * date test fixes the process time zone while it runs. The name tests register a main window and
 * compare the message boxes recorded by a scripted prompt with the expected warning.
 */
#include "console/core/console_routines.h"
#include "console_test_app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Sets the time zone of the whole process for one scope and puts the former one back at its end,
// so later tests are not affected.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", zone, 1);
        // The C library picks up a changed TZ only when tzset reads it again.
        tzset();
    }
    ~TimeZone() {
        if (old_.empty())
            unsetenv("TZ");
        else
            setenv("TZ", old_.c_str(), 1);
        tzset();
    }

private:
    std::string old_;
};

// timegm takes the fields as UTC whatever TZ says, so the input stays fixed while the zone under
// test changes. The fields of tm count from 1900 and from month 0: March 2010 becomes 110 and 2.
FileTime FileTimeOfUtc(int year, int month, int day, int hour, int minute) {
    struct tm utc {};
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    utc.tm_mday = day;
    utc.tm_hour = hour;
    utc.tm_min = minute;
    return filetime_from_time(timegm(&utc), 0);
}

TEST(FormatDateTimeTest, LocalTimeAsDayMonthYearWithTrailingBlank) {
    // In a POSIX zone rule "-1" means east of Greenwich, so CET is UTC + 1; summer time adds an
    // hour, which takes 22:59 UTC to 00:59 the next day.
    const TimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const struct {
        FileTime time;
        const char* text;
    } cases[] = {
        {FileTimeOfUtc(2010, 3, 5, 13, 7), "05-03-2010 14:07 "},    // winter: UTC + 1
        {FileTimeOfUtc(2010, 7, 31, 22, 59), "01-08-2010 00:59 "},  // summer, across midnight
        {FileTimeOfUtc(1999, 12, 31, 23, 0), "01-01-2000 00:00 "},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(FormatDateTime(&row.time), QString(row.text)) << row.text;
    }
    EXPECT_TRUE(FormatDateTime(nullptr).isEmpty());
}

class UserNameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConsoleTestApp();
        SetConsoleMainWindow(&main_window_);
    }
    // Unregisters the window before the fixture destroys it, so no dangling pointer stays behind.
    void TearDown() override { SetConsoleMainWindow(nullptr); }

    QApplication& app_ = ConsoleTestApp();  // before any widget
    QWidget main_window_;
    ScriptedPrompt prompt_;
};

TEST_F(UserNameTest, RefusedNamesAreExplainedInAWarningOnTheMainWindow) {
    const QString length_text = "User name must contain from 1 to 20 valid characters.";
    const QString character_text = "User name cannot contain the following characters: /\\[]\":;|<>+=,?*";
    const struct {
        QString name;
        QString message;  // empty: accepted silently
    } cases[] = {
        {"", length_text},       {QString(21, 'a'), length_text}, {QString(20, 'a'), ""},  {"j.doe-2_x", ""},
        {"a*b", character_text}, {"dom\\user", character_text},   {"x=y", character_text}, {"name with blank", ""},
    };
    for (const auto& row : cases) {
        // The prompt is shared by all rows; without this a box from an earlier row would be
        // counted again.
        prompt_.boxes.clear();
        EXPECT_EQ(IsValidUserName(row.name), row.message.isEmpty()) << row.name.toStdString();
        if (row.message.isEmpty()) {
            EXPECT_TRUE(prompt_.boxes.empty()) << row.name.toStdString();
            continue;
        }
        // Stops the test here, since the checks below index the first box.
        ASSERT_EQ(prompt_.boxes.size(), 1u) << row.name.toStdString();
        EXPECT_EQ(prompt_.boxes[0].kind, BoxKind::kWarning);
        EXPECT_EQ(prompt_.boxes[0].text, row.message);
        EXPECT_EQ(prompt_.boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        EXPECT_EQ(prompt_.boxes[0].parent, &main_window_);
    }
    // Each of the fifteen characters alone is refused.
    for (const QChar character : QString("/\\[]\":;|<>+=,?*")) {
        // The prefix keeps the length at three, within the limit, so only the character can cause
        // the refusal.
        EXPECT_FALSE(IsValidUserName(QString("ab") + character)) << QString(character).toStdString();
    }
}

TEST(ConsoleRoutinesTest, DataFilesLiveInTheDataFolder) {
    // The exact text is compared, doubled slash included; a path lookup treats it as one.
    EXPECT_EQ(DataFilePath(L"HvConsole.xml"), QString("/var/opt/halvermoot//HvConsole.xml"));
    EXPECT_EQ(DataFilePath(L"Devices.xml"), QString("/var/opt/halvermoot//Devices.xml"));
}

TEST(ConsoleRoutinesTest, FreedReplyBufferIsEmptyAndCanBeFreedAgain) {
    const uint8_t secret[] = {'s', 'e', 'c', 'r', 'e', 't'};
    ByteBuffer buffer(secret, sizeof(secret));
    FreeByteBuffer(buffer);
    EXPECT_EQ(buffer.Count(), 0u);
    EXPECT_EQ(buffer.Data(), nullptr);
    FreeByteBuffer(buffer);
    EXPECT_EQ(buffer.Count(), 0u);
}

}  // namespace
