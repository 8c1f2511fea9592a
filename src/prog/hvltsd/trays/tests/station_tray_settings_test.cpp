// The settings of the station API: the global properties in korrel.conf and
// a station's own settings, through the API's UTF-16LE buffers.
#include "config/autologin.h"
#include "config/file_lock.h"
#include "tray_fixture.h"
#include "trays/station_tray.h"

namespace {

// Writes settings through StationTray and checks them twice, as text in korrel.conf and as values
// read back through the API. The fixture lays down this small file before each test; its comment
// line and its two groups show whether a write keeps what it does not own. Other tests start from
// a file that cannot be parsed or is locked by somebody else, and there the contents must stay the
// same to the byte.
constexpr const char* kKorrel =
    "# kept by every writer\n"
    "[securepolicy]\n"
    "SendMessagePolicy=1\n"
    "[streaming]\n"
    "defquality=70\n";

class StationTraySettings : public TrayTest {
protected:
    // The tray member is built before this body runs, so it gets only the path; the file must be
    // read when an operation asks for it.
    StationTraySettings() { write_text(dir.File("korrel.conf"), kKorrel); }

    StationTray tray{source, {dir.File("korrel.conf")}};
};

TEST_F(StationTraySettings, GlobalPropertiesNameTheirKeys) {
    struct Case {
        uint32_t group;
        int32_t property;
        const char* line;  // as the value 4242 is written
    };
    // Group 2 goes with [securepolicy] and group 3 with [streaming]. Property 5 of group 2 is left
    // out because it names no key; the test of refused properties covers it.
    const Case cases[] = {
        {2, 1, "DelayUntilShutdown=4242"},
        {2, 2, "SendMessagePolicy=4242"},
        {2, 3, "ConsoleInTrayMenu=4242"},
        {2, 4, "AllowAccessToUsbStorageDevicesAttachedToTerminals=4242"},
        {2, 6, "DisconnectedSessionTimeout=4242"},
        {2, 7, "DisableWallpaperBitmaps=4242"},
        {2, 8, "DisplayLastUserName=4242"},
        {2, 9, "KeldUsbPortSupport=4242"},
        {3, 1, "streaming=4242"},
        {3, 2, "capture=4242"},
        {3, 3, "defquality=4242"},
        {3, 4, "dynamicquality=4242"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Starts each case from the same contents, so a key written by an earlier case cannot
        // satisfy the search.
        write_text(dir.File("korrel.conf"), kKorrel);
        uint32_t value = 4242;
        ASSERT_EQ(tray.SetGlobalPropertyUINT32(c.group, c.property, &value), 0);
        const std::string text = read_text(dir.File("korrel.conf"));
        const std::string section = c.group == 2 ? "[securepolicy]" : "[streaming]";
        // The line breaks on both sides make this a match of the whole line, so a longer key that
        // ends in the same word or a longer number does not count.
        const size_t at = text.find(std::string("\n") + c.line + "\n");
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_LT(text.find(section), at) << "in its group";
        // The last opening bracket before the line has to be that of the expected section, which
        // rules out another group in between.
        EXPECT_EQ(text.rfind('[', at), text.find(section)) << text;
        EXPECT_EQ(text.find("# kept by every writer"), 0u);

        // Cleared so that 4242 can only come from the file.
        value = 0;
        EXPECT_EQ(tray.GetGlobalPropertyUINT32(c.group, c.property, &value), 0);
        EXPECT_EQ(value, 4242u);
    }
}

TEST_F(StationTraySettings, GlobalPropertyValuesAsStored) {
    uint32_t value = 99;
    EXPECT_EQ(tray.GetGlobalPropertyUINT32(2, 2, &value), 0);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(tray.GetGlobalPropertyUINT32(2, 1, &value), 0);
    EXPECT_EQ(value, 0u) << "a missing key reads 0";
    // Lies above the signed 32-bit range, so a value stored or parsed as a signed number would not
    // survive the round trip.
    value = 0xFFFFFFFF;
    EXPECT_EQ(tray.SetGlobalPropertyUINT32(3, 3, &value), 0);
    value = 0;
    EXPECT_EQ(tray.GetGlobalPropertyUINT32(3, 3, &value), 0);
    EXPECT_EQ(value, 0xFFFFFFFFu) << "all 32 bits come back";
}

// Unknown pairs, and files that cannot be rewritten, leave korrel.conf
// exactly as it was.
TEST_F(StationTraySettings, RefusedPropertiesLeaveTheFileUnchanged) {
    struct Case {
        const char* what;
        uint32_t group;
        int32_t property;
        const char* contents;
        ApiResult set_result;
    };
    // The pair 2, 1 used with this text is a valid one, so the failure there comes from the file
    // and has a code different from that of an unknown pair.
    constexpr const char* kBadLine = "[securepolicy]\nthis line is no key\n";
    const Case cases[] = {
        {"security property 5", 2, 5, kKorrel, kApiListUnavailable},
        {"property 0", 2, 0, kKorrel, kApiListUnavailable},
        {"streaming property 5", 3, 5, kKorrel, kApiListUnavailable},
        {"negative property", 3, -1, kKorrel, kApiListUnavailable},
        {"group 4", 4, 1, kKorrel, kApiListUnavailable},
        {"group 1", 1, 1, kKorrel, kApiListUnavailable},
        {"a file that cannot be parsed", 2, 1, kBadLine, kApiFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_text(dir.File("korrel.conf"), c.contents);
        uint32_t value = 7;
        EXPECT_EQ(tray.SetGlobalPropertyUINT32(c.group, c.property, &value), c.set_result);
        EXPECT_EQ(read_text(dir.File("korrel.conf")), c.contents);
        // Reading is checked for unknown pairs only. They must also leave the caller's 7 in place.
        if (c.set_result == kApiListUnavailable) {
            EXPECT_EQ(tray.GetGlobalPropertyUINT32(c.group, c.property, &value), kApiListUnavailable);
            EXPECT_EQ(value, 7u);
        }
    }
}

// A writer elsewhere holds the file: the write waits for it, then gives up
// without touching the file.
TEST_F(StationTraySettings, PropertyWriteTakesTheFilesLock) {
    ConfigFileLock other(dir.File("korrel.conf"));
    // Without the lock in hand the write below would succeed for the wrong reason, so the test
    // stops here. The lock object has to outlive the write.
    ASSERT_TRUE(other.Held());
    uint32_t value = 3;
    EXPECT_EQ(tray.SetGlobalPropertyUINT32(2, 1, &value), kApiFailed);
    EXPECT_EQ(read_text(dir.File("korrel.conf")), kKorrel);
}

TEST_F(StationTraySettings, OneProgramAndKeyboardRoundTrip) {
    Add(DEVICE_TYPE_NETWORK, 5);
    uint32_t station = 5;
    WideBuffer program = wide("/usr/bin/caf\xe9"), folder = wide("/srv");
    ASSERT_EQ(tray.SetOneProgramRunning(&station, &program, &folder), 0);
    WideBuffer program_out, folder_out;
    ASSERT_EQ(tray.GetOneProgramRunning(&station, &program_out, &folder_out), 0);
    EXPECT_EQ(units_of(program_out), units_of("/usr/bin/caf\xe9", true)) << "Latin-1 kept, terminated";
    EXPECT_EQ(units_of(folder_out), units_of("/srv", true));

    // All three keys are requested, but only NumLock and CapsLock come back set. The third out
    // value starts as true, so its false has to be written by the call.
    ASSERT_EQ(tray.SetInitialKeyboard(&station, true, true, true), 0);
    bool num = false, caps = false, scroll = true;
    ASSERT_EQ(tray.GetInitialKeyboard(&station, &num, &caps, &scroll), 0);
    EXPECT_TRUE(num && caps);
    EXPECT_FALSE(scroll);
    const std::string text = read_text(dir.File("korrel.conf"));
    const size_t group = text.find("[P-5]\n");
    ASSERT_NE(group, std::string::npos) << text;
    EXPECT_GT(text.find("\nNumLock=true\nCapsLock=true\n", group), group) << "in the station's group: " << text;
}

// Texts arrive counted, not terminated: only `count` units are read.
TEST_F(StationTraySettings, CountedTextsAreReadToTheirCount) {
    Add(DEVICE_TYPE_NETWORK, 5);
    uint32_t station = 5;
    WideBuffer program = wide("/bin/shXXXX");
    // Seven of the eleven units, which is exactly /bin/sh; the X characters would show up if the
    // count were ignored.
    WideBuffer shorter(program.Data(), 7);
    // A folder of zero units is a valid setting and reads back as a lone terminator.
    WideBuffer folder(0u);
    ASSERT_EQ(tray.SetOneProgramRunning(&station, &shorter, &folder), 0);
    WideBuffer program_out, folder_out;
    tray.GetOneProgramRunning(&station, &program_out, &folder_out);
    EXPECT_EQ(units_of(program_out), units_of("/bin/sh", true));
    EXPECT_EQ(units_of(folder_out), units_of("", true));
}

TEST_F(StationTraySettings, SettingsThatCannotBeSavedAreReported) {
    Add(DEVICE_TYPE_NETWORK, 5);
    // The bad line is in [video] and not in the station's group, yet both saves must fail: the
    // file is refused as a whole rather than rewritten in part.
    constexpr const char* kBadLine = "[video]\nthis line is no key\n";
    write_text(dir.File("korrel.conf"), kBadLine);
    uint32_t station = 5;
    WideBuffer program = wide("/usr/bin/kiosk"), folder = wide("/srv");
    EXPECT_EQ(tray.SetOneProgramRunning(&station, &program, &folder), kApiFailed);
    EXPECT_EQ(tray.SetInitialKeyboard(&station, true, false, false), kApiFailed);
    EXPECT_EQ(read_text(dir.File("korrel.conf")), kBadLine);
}

TEST_F(StationTraySettings, AutoLoginUserComesBackUnterminated) {
    Add(DEVICE_TYPE_NETWORK, 5);
    uint32_t station = 5;
    bool enabled = true;
    WideBuffer user = wide("untouched");
    ASSERT_EQ(tray.GetAutoLogin(&station, &enabled, &user), 0);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(units_of(user), units_of("untouched", false)) << "no user: the buffer is left alone";

    AutologinPaths paths;
    // The entry is written past the tray, with both folders set to the test's directory. The tray
    // knows only the path of korrel.conf and has to find the entry beside it.
    paths.config_dir = dir.Path();
    paths.runtime_dir = dir.Path();
    // P-5 is the group name of network station 5. The user name holds one Latin-1 character, which
    // must come back as a single unit.
    autologin_write("P-5", "b\xe9la", AUTOLOGIN_WRITE_ENABLE, paths);
    ASSERT_EQ(tray.GetAutoLogin(&station, &enabled, &user), 0);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(units_of(user), units_of("b\xe9la", false));

    ASSERT_EQ(tray.DisableAutoLogin(&station), 0);
    ASSERT_EQ(tray.GetAutoLogin(&station, &enabled, &user), 0);
    EXPECT_FALSE(enabled);
}

}  // namespace
