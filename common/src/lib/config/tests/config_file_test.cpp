/*
 * Exercises the settings classes configFileKorrel and configFileCustom, and the lock that guards a
 * rewrite, on real files in a temporary folder. A test typically writes raw text, calls a getter
 * or setter, and compares the returned value or the whole file. Getters that return a pair give
 * whether the key was found and then its value. Two tests fork, because lost updates and a lock
 * held elsewhere show up only between processes.
 */
#include "config/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <vector>

#include "build_tree.h"
#include "config/file_lock.h"
#include "temp_dir.h"

namespace {

class KorrelFileTest : public ::testing::Test {
protected:
    std::string DataFile(const char* name) { return hvtest::BuildTreePath(HV_CONFIG_TEST_DATA) + "/" + name; }
    // The order of a directory iterator is unspecified, so the names are sorted before a test
    // compares them with a fixed list.
    std::vector<std::string> FolderEntries() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The order of these members matters: path_ is built from dir_ and korrel_ from path_, and
    // members are initialised in the order of their declaration.
    TempDir dir_;
    std::string path_ = dir_.File("korrel.conf");
    configFileKorrel korrel_{path_};
};

// Comparing with a complete expected file shows a lost comment or a changed neighbour, which
// reading the one key back would not.
TEST_F(KorrelFileTest, SetChangesOneKeyAndKeepsCommentsAndOtherGroups) {
    write_text(path_, read_text(DataFile("korrel_before.conf")));
    ASSERT_TRUE(korrel_.SetDisconnectedSessionTimeout(30));
    EXPECT_EQ(read_text(path_), read_text(DataFile("korrel_after.conf")));
}

TEST_F(KorrelFileTest, AddedKeyKeepsEveryLineInOrder) {
    std::string before = read_text(DataFile("korrel_before.conf"));
    write_text(path_, before);
    ASSERT_TRUE(korrel_.SetKeldUsbPortSupport(1));
    std::string after = read_text(path_);
    std::istringstream lines(before);
    size_t position = 0;
    for (std::string line; std::getline(lines, line);) {
        // Each search starts at the previous match, so a line that moved ahead of its predecessors
        // is not found, while a line added in between does no harm.
        position = after.find(line, position);
        ASSERT_NE(position, std::string::npos) << "lost line: " << line;
    }
    EXPECT_EQ(korrel_.GetKeldUsbPortSupport(), std::make_pair(true, 1));
}

// A key counts as found only in its own group. A number that cannot be parsed is still found but
// reads as 0, so "abc" gives {true, 0} where a missing key gives {false, 0}. For the switch only
// the value matters: "yes" does not count as true.
TEST_F(KorrelFileTest, ReadsTable) {
    struct Case {
        const char* content;
        std::function<std::pair<bool, int>(const configFileKorrel&)> read;
        std::pair<bool, int> expected;
    };
    // This getter returns a plain bool; the added 0 gives it the pair type that the table shares.
    auto op4 = [](const configFileKorrel& k) { return std::make_pair(k.GetEnableOp4(), 0); };
    auto timeout = [](const configFileKorrel& k) { return k.GetDisconnectedSessionTimeout(); };
    auto streaming = [](const configFileKorrel& k) { return k.Getstreaming(); };
    const Case cases[] = {
        {"[video]\nEnableOp4=true\n", op4, {true, 0}},
        {"[video]\nEnableOp4=yes\n", op4, {false, 0}},
        {"[other]\nEnableOp4=true\n", op4, {false, 0}},
        {"[securepolicy]\nDisconnectedSessionTimeout=45\n", timeout, {true, 45}},
        {"[securepolicy]\nDisconnectedSessionTimeout=abc\n", timeout, {true, 0}},
        {"[securepolicy]\nDelayUntilShutdown=5\n", timeout, {false, 0}},
        {"[streaming]\nstreaming=-3\n", streaming, {true, -3}},
        {"", streaming, {false, 0}},
    };
    for (const Case& c : cases) {
        write_text(path_, c.content);
        EXPECT_EQ(c.read(korrel_), c.expected) << c.content;
    }
    write_text(path_, "[bootserver]\nname=boot-1\n");
    EXPECT_EQ(korrel_.GetBootServerName(), "boot-1");
    int value = 7;
    // The key exists here, so the refusal concerns the null destination; the next call has a
    // destination but no key.
    EXPECT_FALSE(korrel_.GetInt("bootserver", "name", nullptr));
    EXPECT_FALSE(korrel_.GetInt("bootserver", "missing", &value));
}

TEST_F(KorrelFileTest, MissingFileReadsNotFoundAndWriteCreatesJustThatKey) {
    EXPECT_EQ(korrel_.GetDisconnectedSessionTimeout(), std::make_pair(false, 0));
    EXPECT_EQ(korrel_.GetBootServerName(), "");
    // A mask of 077 would cut a new file of mode 0644 down to 0600, so the mode expected below
    // shows that the setter does not leave it to the mask. The old mask is restored before the
    // assertion, which may leave the test early.
    mode_t old_mask = umask(077);
    bool written = korrel_.SetDisconnectedSessionTimeout(30);
    umask(old_mask);
    ASSERT_TRUE(written);
    EXPECT_EQ(read_text(path_), "[securepolicy]\nDisconnectedSessionTimeout=30\n");
    EXPECT_EQ(file_mode(path_), 0644u) << "the session's programs read this file";
}

// After the removal the getter must report not found, and the next setter must write its own key
// alone. Values kept in the object from the earlier write would bring capture=2 back.
TEST_F(KorrelFileTest, DeletedFileDoesNotComeBackWithOldValues) {
    ASSERT_TRUE(korrel_.Setcapture(2));
    ASSERT_EQ(korrel_.Getcapture(), std::make_pair(true, 2));
    std::filesystem::remove(path_);
    EXPECT_EQ(korrel_.Getcapture(), std::make_pair(false, 0));
    ASSERT_TRUE(korrel_.Setdefquality(80));
    EXPECT_EQ(read_text(path_), "[streaming]\ndefquality=80\n");
}

// One setter aims at a group the file has, the other at a group it lacks; both must fail and leave
// the text as it was, including the valid group behind the bad line.
TEST_F(KorrelFileTest, FileWithBadLineIsNotTruncatedBySet) {
    const std::string content = "[streaming]\nstreaming=1\nthis line is no key\n[securepolicy]\nDelayUntilShutdown=5\n";
    write_text(path_, content);
    EXPECT_FALSE(korrel_.SetDisconnectedSessionTimeout(30));
    EXPECT_FALSE(korrel_.SetEnableOp4(true));
    EXPECT_EQ(read_text(path_), content);
}

// Mode 0640 differs from the 0644 of a newly created file, so a rewrite that forgot the old mode
// would be noticed. The lock file is expected to remain beside the settings, with mode 0600.
TEST_F(KorrelFileTest, RewriteKeepsModeAndLeavesNoTemporaryFile) {
    write_text(path_, "[streaming]\nstreaming=1\n");
    ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
    ASSERT_TRUE(korrel_.Setstreaming(2));
    EXPECT_EQ(file_mode(path_), 0640u);
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"korrel.conf", "korrel.conf.lock"}));
    EXPECT_EQ(file_mode(config_lock_path(path_)), 0600u);
}

// A setter creates a missing file but not a missing folder, and reports the failure.
TEST_F(KorrelFileTest, WriteIntoMissingFolderFails) {
    configFileKorrel nowhere(dir_.File("no-such-folder/korrel.conf"));
    EXPECT_FALSE(nowhere.SetEnableOp4(true));
}

// Two processes that rewrite the file at once: each change must survive the
// other's read-modify-write.
TEST_F(KorrelFileTest, ConcurrentWritersLoseNoKey) {
    // The writers use different keys of one group, first0 to first99 and second0 to second99, so
    // all 200 must be there at the end.
    constexpr int kKeysPerWriter = 100;
    const char* writers[] = {"first", "second"};
    std::vector<pid_t> children;
    for (const char* writer : writers) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            bool ok = true;
            // The call stands before "&& ok", so the remaining keys are still written after a
            // failure, and the failure is remembered.
            for (int i = 0; i < kKeysPerWriter; ++i)
                ok = korrel_.SetInt("writers", (std::string(writer) + std::to_string(i)).c_str(), i) && ok;
            // With _exit the child runs neither the remaining tests nor the destructors of its
            // copy of the fixture, whose folder the parent still uses.
            _exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (const char* writer : writers) {
        for (int i = 0; i < kKeysPerWriter; ++i) {
            // No writer stores -1, so a getter that succeeds without filling the value is caught.
            int value = -1;
            std::string key = std::string(writer) + std::to_string(i);
            EXPECT_TRUE(korrel_.GetInt("writers", key.c_str(), &value)) << key;
            EXPECT_EQ(value, i) << key;
        }
    }
}

// Two pipes put the processes in step: over "ready" the child reports whether it holds the lock,
// and over "release" the parent tells it to end.
TEST_F(KorrelFileTest, LockHeldElsewhereMakesWriterGiveUp) {
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ConfigFileLock held(path_);
        char byte = held.Held() ? 1 : 0;
        (void)!write(ready[1], &byte, 1);
        (void)!read(release[0], &byte, 1);
        // The destructor of the lock object does not run on _exit, so the last check also relies
        // on a lock ending with the process that held it.
        _exit(0);
    }
    char held = 0;
    // Blocks until the child has tried for the lock; otherwise the parent might get there first
    // and the refusal below would not be tested.
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 1);
    EXPECT_FALSE(ConfigFileLock(path_, 50).Held());
    (void)!write(release[1], &held, 1);
    // Waiting for the child's end makes sure that its lock is gone before the parent tries again.
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(ConfigFileLock(path_, 50).Held());
    for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

class CustomFileTest : public ::testing::Test {
protected:
    TempDir dir_;
    std::string path_ = dir_.File("custom.conf");
    configFileCustom custom_{path_};
};

// The capital letter counts: "True" enables, "true" does not, unlike EnableOp4 in the other class,
// which accepts "true".
TEST_F(CustomFileTest, OnlyExactTrueEnablesAutomaticLogin) {
    const std::pair<const char*, bool> cases[] = {
        {"[daemon]\nAutomaticLoginEnable=True\n", true},
        {"[daemon]\nAutomaticLoginEnable=true\n", false},
        {"[daemon]\nAutomaticLoginEnable=False\n", false},
        {"[daemon]\n", false},
    };
    for (const auto& [content, enabled] : cases) {
        write_text(path_, content);
        EXPECT_EQ(custom_.IsAutomaticLoginEnabled(), enabled) << content;
    }
}

// The second round replaces both values in place, so the keys keep their order and do not appear
// twice.
TEST_F(CustomFileTest, WritesTrueFalseAndUserAsUtf8) {
    ASSERT_TRUE(custom_.SetAutomaticLoginEnable(true));
    ASSERT_TRUE(custom_.SetAutomaticLogin("J\xF6rg"));
    EXPECT_EQ(read_text(path_), "[daemon]\nAutomaticLoginEnable=True\nAutomaticLogin=J\xC3\xB6rg\n");
    EXPECT_TRUE(custom_.IsAutomaticLoginEnabled());
    EXPECT_EQ(custom_.GetAutomaticLogin(), "J\xF6rg");
    ASSERT_TRUE(custom_.SetAutomaticLoginEnable(false));
    ASSERT_TRUE(custom_.SetAutomaticLogin(std::string("alice")));
    EXPECT_EQ(read_text(path_), "[daemon]\nAutomaticLoginEnable=False\nAutomaticLogin=alice\n");
}

// A lone F6 is not valid UTF-8, so the value is taken as ISO-8859-1 and returned unchanged.
TEST_F(CustomFileTest, EightBitValueFromAnOlderWriterReadsAsLatin1) {
    write_text(path_, "[daemon]\nAutomaticLogin=J\xF6rg\n");
    EXPECT_EQ(custom_.GetAutomaticLogin(), "J\xF6rg");
    // E2 82 AC is valid UTF-8 for the euro sign, U+20AC, which ISO-8859-1 lacks; the three bytes
    // become one '?'.
    write_text(path_,
               "[daemon]\nAutomaticLogin=\xE2\x82\xAC"
               "uro\n");
    EXPECT_EQ(custom_.GetAutomaticLogin(), "?uro");
}

}  // namespace
