/*
 * Checks how the automatic log-in of one station is stored and read back through two files: the
 * shared configuration file and a run-time file of the station's own. The fixture points an
 * AutologinPaths at a temporary folder, and the tests pass it to the reading and writing calls, so
 * the installed places stay untouched. Two tables pin the number a read returns and the exact text
 * a write leaves for a set of flags. The later tests chain calls, so that what one call wrote is
 * what the next one reads or changes.
 */
#include "config/autologin.h"

#include <gtest/gtest.h>

#include <optional>

#include "temp_dir.h"

namespace {

constexpr const char* kStation = "P-42";

class AutologinTest : public ::testing::Test {
protected:
    // The run-time folder lies inside the configuration folder and is removed whole by ClearFiles,
    // so a test that puts a run-time file there by hand must create the folder first.
    AutologinTest() {
        paths_.runtime_dir = dir_.File("lts");
        paths_.config_dir = dir_.Path();
    }

    std::string ConfigFile() const { return paths_.ConfigFile(); }
    std::string RuntimeFile() const { return paths_.RuntimeFile(kStation); }
    // Both removals accept a path that does not exist, so this may run before the first case as
    // well as between cases.
    void ClearFiles() {
        std::filesystem::remove(ConfigFile());
        std::filesystem::remove_all(paths_.runtime_dir);
    }

    TempDir dir_;
    AutologinPaths paths_;
};

// Compares path strings of a default AutologinPaths and opens no file, so it can name the
// installed places.
TEST_F(AutologinTest, FixedPathsAndRuntimeNaming) {
    AutologinPaths installed;
    EXPECT_EQ(installed.ConfigFile(), "/etc/halvermoot/autologin.conf");
    EXPECT_EQ(installed.RuntimeFile("P-7"), "/var/run/lts/P-7.autologin");
}

// The result is a sum: 4 for enabled, 2 when the user came from the configuration, 1 when he came
// from the run-time file. Alice enabled in the configuration gives 4 + 2 = 6, bob enabled at run
// time 4 + 1 = 5. A user named in the configuration wins even when disabled there (result 2),
// while an empty name, another station's group or a file that cannot be parsed lets the run-time
// file decide.
TEST_F(AutologinTest, ReadPrecedenceTable) {
    struct Case {
        std::optional<std::string> config;   // autologin.conf, none: no file
        std::optional<std::string> runtime;  // P-42.autologin, none: no file
        int expected;
        const char* user;
    };
    const std::string runtime_bob_on = "[P-42]\nAutologinUser=bob\nAutologinEnable=true\n";
    const Case cases[] = {
        {std::nullopt, std::nullopt, 0, ""},
        {std::nullopt, runtime_bob_on, 5, "bob"},
        {std::nullopt, "[P-42]\nAutologinUser=bob\n", 1, "bob"},
        {std::nullopt, "[P-42]\nAutologinUser=bob\nAutologinEnable=false\n", 1, "bob"},
        {std::nullopt, "[P-42]\nAutologinUser=\nAutologinEnable=true\n", 0, ""},
        {"[P-42]\nAutologinUser=alice\nAutologinEnable=true\n", runtime_bob_on, 6, "alice"},
        {"[P-42]\nAutologinUser=alice\nAutologinEnable=false\n", runtime_bob_on, 2, "alice"},
        {"[P-42]\nAutologinUser=alice\n", std::nullopt, 2, "alice"},
        {"[P-42]\nAutologinUser=\nAutologinEnable=true\n", runtime_bob_on, 5, "bob"},
        {"[P-43]\nAutologinUser=carol\nAutologinEnable=true\n", runtime_bob_on, 5, "bob"},
        {"[P-43]\nAutologinUser=carol\nAutologinEnable=true\n", std::nullopt, 0, ""},
        // A configuration that cannot be parsed names nobody.
        {"[P-42]\nAutologinUser=alice\nnot a key line\n", runtime_bob_on, 5, "bob"},
    };
    for (const Case& c : cases) {
        // Without this, a file of the previous case would survive into a case whose nullopt means
        // that there is none.
        ClearFiles();
        std::filesystem::create_directory(paths_.runtime_dir);
        if (c.config) write_text(ConfigFile(), *c.config);
        if (c.runtime) write_text(RuntimeFile(), *c.runtime);
        // The cases that find nobody expect an empty name, so a read that left the caller's string
        // alone would fail here.
        std::string user = "stale";
        EXPECT_EQ(autologin_read(kStation, user, paths_), c.expected)
            << c.config.value_or("(none)") << " / " << c.runtime.value_or("(none)");
        EXPECT_EQ(user, c.user);
    }
}

// Flag 1 picks the run-time file instead of the configuration, 2 enables, and 4 adds the
// PreselectedUser line; 5 = 4 + 1 thus gives a run-time file with that line and
// AutologinEnable=false. Without a user the configuration is written as disabled even when flag 2
// is set: null leaves the user line out, an empty name writes it empty. A run-time file is not
// made at all without a user.
TEST_F(AutologinTest, WriteFlagTable) {
    struct Case {
        const char* user;
        int flags;
        const char* config;   // expected autologin.conf, null: no file
        const char* runtime;  // expected run-time file, null: no file
    };
    const Case cases[] = {
        {"alice", 0, "[P-42]\nAutologinUser=alice\nAutologinEnable=false\n", nullptr},
        {"alice", 2, "[P-42]\nAutologinUser=alice\nAutologinEnable=true\n", nullptr},
        {"alice", 4, "[P-42]\nAutologinUser=alice\nAutologinEnable=false\nPreselectedUser=true\n", nullptr},
        {"alice", 6, "[P-42]\nAutologinUser=alice\nAutologinEnable=true\nPreselectedUser=true\n", nullptr},
        {nullptr, 2, "[P-42]\nAutologinEnable=false\n", nullptr},
        {"", 2, "[P-42]\nAutologinUser=\nAutologinEnable=false\n", nullptr},
        {"alice", 1, nullptr, "[P-42]\nAutologinUser=alice\nAutologinEnable=false\n"},
        {"alice", 3, nullptr, "[P-42]\nAutologinUser=alice\nAutologinEnable=true\n"},
        {"alice", 5, nullptr, "[P-42]\nAutologinUser=alice\nAutologinEnable=false\nPreselectedUser=true\n"},
        {"", 3, nullptr, nullptr},
        {nullptr, 1, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        ClearFiles();
        SCOPED_TRACE(testing::Message() << "user " << (c.user ? c.user : "(none)") << ", flags " << c.flags);
        // The run-time folder is gone after ClearFiles and is not made here, so the write has to
        // create it. Writing no file for want of a user still counts as success.
        EXPECT_EQ(autologin_write(kStation, c.user, c.flags, paths_), 0);
        // Both files are checked in each case, so a write that reaches the wrong one, or both, is
        // caught.
        EXPECT_EQ(file_exists(ConfigFile()), c.config != nullptr);
        EXPECT_EQ(file_exists(RuntimeFile()), c.runtime != nullptr);
        // A null expectation means no file and must not reach the string comparison, which would
        // read through the null pointer.
        if (c.config) {
            EXPECT_EQ(read_text(ConfigFile()), c.config);
        }
        if (c.runtime) {
            EXPECT_EQ(read_text(RuntimeFile()), c.runtime);
        }
    }
}

// Disabling changes the switch but keeps the name, so the read gives 2: a user from the
// configuration, without the 4 for enabled. The whole text is compared to show that the comment
// and the other station's group survive.
TEST_F(AutologinTest, DisableKeepsUserCommentsAndOtherStations) {
    write_text(ConfigFile(), "# stations of the hall\n\n[P-1]\nAutologinUser=kiosk\nAutologinEnable=true\n");
    autologin_set_user(kStation, "alice", paths_);
    autologin_disable(kStation, paths_);
    EXPECT_EQ(read_text(ConfigFile()),
              "# stations of the hall\n\n[P-1]\nAutologinUser=kiosk\nAutologinEnable=true\n\n"
              "[P-42]\nAutologinUser=alice\nAutologinEnable=false\n");
    std::string user;
    EXPECT_EQ(autologin_read(kStation, user, paths_), 2);
    EXPECT_EQ(user, "alice");
}

// The line "broken" is neither a group nor a key. The setter has to leave such a file byte for
// byte as it was, since a rewrite from a partial parse could drop the stations behind that line.
TEST_F(AutologinTest, ConfigurationWithBadLineIsNotRewritten) {
    const std::string content = "[P-1]\nAutologinUser=kiosk\nbroken\n[P-2]\nAutologinUser=desk\n";
    write_text(ConfigFile(), content);
    autologin_set_user(kStation, "alice", paths_);
    EXPECT_EQ(read_text(ConfigFile()), content);
}

// The name is handed over in ISO-8859-1 and stored as UTF-8: the one byte F6 becomes C3 B6 in the
// file and F6 again on reading. An empty name then removes the run-time file, and as no
// configuration exists the read falls to 0.
TEST_F(AutologinTest, EnableWithEmptyUserOnlyRemovesRuntimeFile) {
    autologin_enable_user(kStation, "J\xF6rg", paths_);
    EXPECT_EQ(file_mode(paths_.runtime_dir), 0700u);
    EXPECT_EQ(read_text(RuntimeFile()), "[P-42]\nAutologinUser=J\xC3\xB6rg\nAutologinEnable=true\n");
    std::string user;
    EXPECT_EQ(autologin_read(kStation, user, paths_), 5);
    EXPECT_EQ(user, "J\xF6rg");

    autologin_enable_user(kStation, "", paths_);
    EXPECT_FALSE(file_exists(RuntimeFile()));
    EXPECT_EQ(autologin_read(kStation, user, paths_), 0);
}

// The preselection replaces the enabled run-time entry of bob, so the result is 1 and not 5: carol
// comes from the run-time file, but the bit for enabled is clear.
TEST_F(AutologinTest, PreselectedUserIsOfferedNotLoggedIn) {
    autologin_enable_user(kStation, "bob", paths_);
    autologin_preselect_user(kStation, "carol", paths_);
    std::string user;
    int result = autologin_read(kStation, user, paths_);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(user, "carol");
    EXPECT_EQ(autologin_is_enabled(result), 0);
}

// The answer is 0 or 1, not the bit itself: 5 = 4 + 1 and 6 = 4 + 2 both give 1.
TEST(AutologinResultTest, EnabledIsBitFour) {
    const std::pair<int, int> cases[] = {{0, 0}, {1, 0}, {5, 1}, {2, 0}, {6, 1}};
    for (const auto& [result, enabled] : cases) EXPECT_EQ(autologin_is_enabled(result), enabled) << result;
}

}  // namespace
