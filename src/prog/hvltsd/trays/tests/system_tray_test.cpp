// The system API: the host's summary for a screen, the host's own automatic
// log-in in the display manager's file, the terminal list and the product's
// texts.
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>

#include "config/file_lock.h"
#include "golden_image.h"
#include "netapi/message.h"
#include "private_folders.h"
#include "tray_fixture.h"
#include "trays/system_tray.h"

namespace {

// Exercises SystemTray with its files, clock and card list replaced through its options, and in a
// few tests with the defaults on the real paths. Most tests seed a record or buffer with a
// recognisable value, make the call and check both what was written and what was left alone. Tests
// that change the host name or /etc first move the process into a private namespace or folder, and
// must not go on if that fails. This helper copies the name field of a record into a vector so
// that it can be compared unit by unit.
std::vector<uint16_t> host_name_units(const SystemInfoRecord& record) {
    // Has to be at least as large as the record's field, because the copy takes the size from the
    // field and not from the vector.
    std::vector<uint16_t> units(32);
    std::memcpy(units.data(), record.host_name, sizeof record.host_name);
    return units;
}

class SystemTrayTest : public TrayTest {
protected:
    // Points both files into the test's directory. Without an argument the clock stays an empty
    // function, and the card list is left at its default in either case.
    SystemTrayOptions Options(std::function<int64_t()> now = {}) {
        SystemTrayOptions options;
        options.custom_conf = dir.File("custom.conf");
        options.uptime = dir.File("uptime");
        options.now = std::move(now);
        return options;
    }
};

// The host's uptime stands in whenever the screen has no session.
TEST_F(SystemTrayTest, SystemInfoByDisplay) {
    write_text(dir.File("uptime"), "12345.67 99999.01\n");
    SessionHolder session = Add(DEVICE_TYPE_NETWORK, 5);
    // The session has to be started before its record is read, as the uptime of its display is
    // measured from the start time found there.
    ASSERT_EQ(List().StartSession(SESSION_KEY_STATION, 5), 0);
    session->SetDisplayNumber(12);
    SessionRecord fields{};
    session->FillRecord(fields);
    // Joins the two halves of the start time and turns them into seconds, the unit of the fake
    // clock, so the cases can be given as distances from the start.
    const int64_t start = filetime_to_time(FileTime{fields.start_time_low, fields.start_time_high}, nullptr);

    struct Case {
        const char* what;
        uint32_t display;
        int64_t now;
        uint32_t uptime;
    };
    // For the session's display the result is now minus start, so start + 42 gives 42. With start
    // - 100 the difference is negative and must become 0 instead of wrapping to a huge unsigned
    // number. The other two take 12345.67 from the file and drop the fraction.
    const Case cases[] = {
        {"display 0", 0, start + 42, 12345},
        {"a display without a session", 13, start + 42, 12345},
        {"the session's display", 12, start + 42, 42},
        {"a clock set back before the start", 12, start - 100, 0},
    };
    for (const Case& c : cases) {
        SystemTray tray(source, Options([&c] { return c.now; }));
        SystemInfoRecord record{};
        // The field works in both directions: the display goes in, and the mask 9 comes out in its
        // place. It must therefore be set again before each call.
        record.display_or_family = c.display;
        // Fills the name with a pattern that must be gone afterwards, including in the units
        // behind a short name.
        std::memset(record.host_name, 0xAA, sizeof record.host_name);
        EXPECT_EQ(tray.GetSystemInfo(&record), 0) << c.what;
        EXPECT_EQ(record.uptime_seconds, c.uptime) << c.what;
        EXPECT_EQ(record.display_or_family, 9u) << c.what;
        const std::vector<uint16_t> units = host_name_units(record);
        EXPECT_EQ(std::count(units.begin(), units.end(), 0xAAAA), 0) << c.what << ": the field is cleared";
    }
}

TEST_F(SystemTrayTest, SystemInfoWithoutTheSessionList) {
    write_text(dir.File("uptime"), "12345.67 99999.01\n");
    struct Case {
        ISessionListSource* from;
        ApiResult result;
    };
    for (const Case& c : {Case{&no_server, kApiFailed}, Case{&no_list, kApiNoSessionList}}) {
        SystemTray tray(*c.from, Options());
        SystemInfoRecord record{};
        // A display other than 0 has to be looked up among the sessions, which is what makes the
        // missing list matter.
        record.display_or_family = 12;
        EXPECT_EQ(tray.GetSystemInfo(&record), c.result);
        EXPECT_EQ(record.display_or_family, 9u) << "the mask is set before the list is asked for";
        // The record is partly filled even though the call fails, so a caller has to go by the
        // result and not by the contents.
        EXPECT_NE(record.host_name[0], 0) << "and so is the host name";
    }
}

TEST_F(SystemTrayTest, HostUptimeFromTheFirstField) {
    struct Case {
        const char* contents;
        uint32_t uptime;
    };
    // Only the whole seconds of the first number count, so 350735.47 gives 350735. A value of
    // 99999999999 does not fit into 32 bits and stops at the maximum instead of wrapping; an empty
    // file or a word in place of the number gives 0.
    const Case cases[] = {
        {"350735.47 234388.90\n", 350735}, {"7 1\n", 7}, {"99999999999.5 0\n", 0xFFFFFFFF}, {"", 0}, {"up 5\n", 0},
    };
    for (const Case& c : cases) {
        write_text(dir.File("uptime"), c.contents);
        SystemTray tray(source, Options());
        SystemInfoRecord record{};
        EXPECT_EQ(tray.GetSystemInfo(&record), 0) << c.contents;
        EXPECT_EQ(record.uptime_seconds, c.uptime) << c.contents;
    }
}

TEST_F(SystemTrayTest, HostUptimeOfTheRealHost) {
    // Default options make the tray read the host's real uptime instead of a prepared file.
    SystemTray tray(source, {});
    SystemInfoRecord record{};
    ASSERT_EQ(tray.GetSystemInfo(&record), 0);
    double seconds = 0;
    std::ifstream("/proc/uptime") >> seconds;
    // The two readings are taken one after the other and one is cut to whole seconds, hence the
    // tolerance.
    EXPECT_NEAR(record.uptime_seconds, seconds, 5.0);
}

// A long host name is cut to 31 units and keeps its terminator.
TEST_F(SystemTrayTest, HostNameIsCutToItsField) {
    // Gives the process its own host name, so that sethostname below does not rename the machine.
    // This needs privilege, and the test must stop if it is refused.
    ASSERT_EQ(unshare(CLONE_NEWUTS), 0) << std::strerror(errno);
    struct Case {
        std::string name;
        std::string expected;
    };
    const std::string long_name(40, 'h');
    // A name of 31 units just fits with its terminator, while one of 40 loses its last 9.
    const Case cases[] = {
        {"terminal-host", "terminal-host"},
        {std::string(31, 'n'), std::string(31, 'n')},
        {long_name, long_name.substr(0, 31)},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(sethostname(c.name.data(), c.name.size()), 0);
        SystemTray tray(source, Options());
        SystemInfoRecord record{};
        tray.GetSystemInfo(&record);
        std::vector<uint16_t> expected = units_of(c.expected, false);
        // Pads the expected name to the full 32 units, so the comparison covers the terminator and
        // the cleared rest of the field too.
        expected.resize(32, 0);
        EXPECT_EQ(host_name_units(record), expected) << c.name;
    }
}

// The display manager's own file at its fixed path, in a private /etc.
TEST_F(SystemTrayTest, HostAutoLoginInCustomConf) {
    // Has to succeed before anything is written, because the paths below are the real ones and
    // would otherwise change the host's own settings.
    ASSERT_EQ(enter_private_folders({"/etc"}), "");
    ASSERT_EQ(mkdir("/etc/gdm", 0755), 0);
    write_text("/etc/gdm/custom.conf", "# display manager settings\n[daemon]\nTimedLoginEnable=false\n");
    SystemTray tray(source, {});

    bool enabled = true;
    // Seeded so that an empty answer shows as a change. Unlike a station's automatic log-in, this
    // one replaces the buffer when no user is set and ends its text with a terminator.
    WideBuffer user = wide("x");
    ASSERT_EQ(tray.GetHostAutoLogin(&enabled, &user), 0);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(units_of(user), units_of("", true)) << "missing: empty";

    // The password is passed but must not reach the file, as the search for it below confirms. The
    // single Latin-1 unit 0xE9 in the name is stored as the two UTF-8 bytes 0xC3 0xA9.
    WideBuffer name = wide("b\xe9la"), password = wide("not used");
    ASSERT_EQ(tray.SetHostAutoLogin(&name, &password), 0);
    const std::string text = read_text("/etc/gdm/custom.conf");
    EXPECT_EQ(text.find("# display manager settings\n"), 0u) << "comments kept: " << text;
    EXPECT_NE(text.find("[daemon]\nTimedLoginEnable=false\nAutomaticLogin=b\xc3\xa9la\n"), std::string::npos)
        << "the other keys kept, the name in UTF-8 as the display manager reads it: " << text;
    EXPECT_NE(text.find("AutomaticLoginEnable=True\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("not used"), std::string::npos);
    ASSERT_EQ(tray.GetHostAutoLogin(&enabled, &user), 0);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(units_of(user), units_of("b\xe9la", true));

    // Only the switch is turned off; the name stays in the file and is still returned with enabled
    // set to false.
    ASSERT_EQ(tray.DisableHostAutoLogin(), 0);
    EXPECT_NE(read_text("/etc/gdm/custom.conf").find("AutomaticLoginEnable=False\n"), std::string::npos);
    ASSERT_EQ(tray.GetHostAutoLogin(&enabled, &user), 0);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(units_of(user), units_of("b\xe9la", true)) << "the user stays configured";
}

TEST_F(SystemTrayTest, HostAutoLoginThatCannotBeSavedIsReported) {
    const std::string kBadLine = "[daemon]\nthis line is no key\n";
    write_text(dir.File("custom.conf"), kBadLine);
    SystemTray tray(source, Options());
    WideBuffer name = wide("alice");
    EXPECT_EQ(tray.SetHostAutoLogin(&name, nullptr), kApiFailed);
    EXPECT_EQ(tray.DisableHostAutoLogin(), kApiFailed);
    EXPECT_EQ(read_text(dir.File("custom.conf")), kBadLine);

    // A file that parses, so the failure that follows can only come from the lock.
    write_text(dir.File("custom.conf"), "[daemon]\n");
    ConfigFileLock other(dir.File("custom.conf"));
    ASSERT_TRUE(other.Held());
    EXPECT_EQ(tray.DisableHostAutoLogin(), kApiFailed) << "another writer holds the file";
    EXPECT_EQ(read_text(dir.File("custom.conf")), "[daemon]\n");
}

TEST_F(SystemTrayTest, TerminalListOfTheCards) {
    ByteBuffer list;
    uint32_t count = 99;
    EXPECT_EQ(SystemTray(source, Options()).GetTerminalList(&list, &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(list.Count(), 0u);

    SystemTrayOptions options = Options();
    // The pair that starts with 0 yields no record. In the others the first number appears at
    // offsets 4 and 28 of the record and decides the model text, and the second appears at 292: 3
    // and 5 make the Q750 record, 4 and 4 the Q730 one.
    options.cards = {{0, 4}, {3, 5}, {4, 4}};
    ASSERT_EQ(SystemTray(source, options).GetTerminalList(&list, &count), 0);
    ASSERT_EQ(count, 2u);
    ASSERT_EQ(list.Count(), 2u * 372);
    // The image covers 744 bytes, with the second record starting at 372.
    std::vector<uint8_t> bytes(list.Data(), list.Data() + list.Count());
    // The moment of the answer, copied from each record.
    auto time_of = [&](size_t base) { return std::vector<uint8_t>(&bytes[base + 296], &bytes[base + 304]); };
    const auto expected = GoldenImage(2 * 372)
                              .U32(0, 372)
                              .U32(4, 3)
                              .U32(24, 2)
                              .U32(28, 3)
                              .Utf16(32, "Q750")
                              .U32(288, 4)
                              .U32(292, 5)
                              .Bytes(296, time_of(0))
                              .U32(372 + 0, 372)
                              .U32(372 + 4, 4)
                              .U32(372 + 24, 2)
                              .U32(372 + 28, 4)
                              .Utf16(372 + 32, "Q730")
                              .U32(372 + 288, 4)
                              .U32(372 + 292, 4)
                              .Bytes(372 + 296, time_of(372))
                              .Get();
    EXPECT_EQ(bytes, expected);
    // The image took its time stamps from the answer itself and so proves nothing about them. Here
    // the first one is compared with the clock, with a minute to spare.
    FileTime now{};
    sys_filetime_now(&now);
    FileTime stamped{};
    std::memcpy(&stamped, &bytes[296], sizeof stamped);
    EXPECT_NEAR(static_cast<double>(filetime_to_time(stamped, nullptr)),
                static_cast<double>(filetime_to_time(now, nullptr)), 60.0);
}

TEST_F(SystemTrayTest, ProductTexts) {
    // The texts are constants of the product, so a source without a server must not keep them from
    // being returned.
    SystemTray tray(no_server, Options());
    WideBuffer date, version, home, support, copyright, name, path;
    ASSERT_EQ(tray.GetKorrelAboutDetails(&date, &version, &home, &support, &copyright), 0);
    EXPECT_EQ(units_of(date), units_of("2012/12/07", true));
    EXPECT_EQ(units_of(version), units_of("3.2.2.8", true));
    for (const WideBuffer* text : {&home, &support, &copyright}) {
        // A count of 1 would be the terminator alone, so this asks for at least one character of
        // text.
        EXPECT_GT(text->Count(), 1u);
        EXPECT_EQ(text->Data()[text->Count() - 1], 0) << "terminated";
    }
    ASSERT_EQ(tray.GetKRProductName(&name), 0);
    EXPECT_EQ(units_of(name), units_of("Korrel P-series", true));
    ASSERT_EQ(tray.GetManagementConsoleFullPath(&path), 0);
    EXPECT_EQ(units_of(path), units_of("/usr/sbin/hv-console", true));
    EXPECT_EQ(tray.GetUpdateWizardAppFullPath(&path), kApiCallerPerforms);
}

// Called through the interface as the bus service and the console call
// them: not implemented, and no out value written.
TEST_F(SystemTrayTest, ReservedAndUnservedSlotsAnswerNotImplemented) {
    SystemTray tray(source, Options());
    IHvSystemApi& api = tray;
    // The seeds 7, null and "kept" are compared again after all the calls, so a slot that answers
    // not implemented but still writes its out value is noticed.
    uint32_t value = 7;
    int32_t size = 7, new_id = 7;
    const uint8_t* block = nullptr;
    WideBuffer password = wide("kept");
    const wchar_t name[] = L"profile";
    const std::pair<const char*, std::function<ApiResult()>> rows[] = {
        {"Reserved5", [&] { return api.Reserved5(); }},
        {"GetSystemProperty", [&] { return api.GetSystemProperty(9, &value); }},
        {"SetSystemProperty", [&] { return api.SetSystemProperty(9, 1); }},
        {"Reserved14", [&] { return api.Reserved14(); }},
        {"Reserved15", [&] { return api.Reserved15(); }},
        {"Reserved16", [&] { return api.Reserved16(); }},
        {"Reserved17", [&] { return api.Reserved17(); }},
        {"Reserved18", [&] { return api.Reserved18(); }},
        {"Reserved19", [&] { return api.Reserved19(); }},
        {"Reserved20", [&] { return api.Reserved20(); }},
        {"Reserved21", [&] { return api.Reserved21(); }},
        {"Reserved22", [&] { return api.Reserved22(); }},
        {"Reserved23", [&] { return api.Reserved23(); }},
        {"Reserved24", [&] { return api.Reserved24(); }},
        {"Reserved25", [&] { return api.Reserved25(); }},
        {"Reserved26", [&] { return api.Reserved26(); }},
        {"Reserved27", [&] { return api.Reserved27(); }},
        {"Reserved28", [&] { return api.Reserved28(); }},
        {"SetRemoteConsolePassword", [&] { return api.SetRemoteConsolePassword(&password); }},
        {"GetRemoteConsolePassword", [&] { return api.GetRemoteConsolePassword(&password); }},
        {"GetPerformanceProfileData", [&] { return api.GetPerformanceProfileData(0x400000, 0, &size, &block); }},
        {"AssignPerformanceProfile", [&] { return api.AssignPerformanceProfile(0, 0, 0); }},
        {"SetPerformanceProfileField", [&] { return api.SetPerformanceProfileField(1, 2, 3); }},
        {"Reserved34", [&] { return api.Reserved34(); }},
        {"Reserved35", [&] { return api.Reserved35(); }},
        {"ResetPerformanceProfile", [&] { return api.ResetPerformanceProfile(1, 0); }},
        {"AddPerformanceProfile", [&] { return api.AddPerformanceProfile(1, name, &new_id); }},
        {"RemovePerformanceProfile", [&] { return api.RemovePerformanceProfile(1); }},
    };
    // The calls go through the interface reference, so each one uses the virtual slot and not a
    // method picked from the concrete class.
    for (const auto& [operation, call] : rows) EXPECT_EQ(call(), kApiNotImplemented) << operation;
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(size, 7);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(new_id, 7);
    EXPECT_EQ(units_of(password), units_of("kept", false));
}

}  // namespace
