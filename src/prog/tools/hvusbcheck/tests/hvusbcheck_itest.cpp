// hvusbcheck run for real in a sandbox, with a made-up USB tree over "/sys"
// and usb.conf in the sandbox's own /etc.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/file_lock.h"
#include "sample_usb_host.h"
#include "sandbox.h"
#include "temp_dir.h"

namespace {

using namespace hvtest;

constexpr const char* kConf = "/etc/halvermoot/usb.conf";

// The usage text from just after the program name. The test puts "Usage:  " and the path of the
// binary in front, because the program prints the name it was run as.
const std::string kUsage =
    " [OPTION] \nValidate Halvermoot usb assignement files \n\nOptions:   \n"
    "  -t      \ttest serial numbers \n  -a      \tadd serial numbers \n"
    "  -f FILE \tuse this FILE \n  -h      \tthis help \n\n";
const std::string kReadError = "ERROR: can't read configuration file \n";

// One sandbox and one tree for the whole suite; each case writes its own file.
class UsbCheckTest : public ::testing::Test {
protected:
    // The sandbox is given the root of the made-up tree as its "/sys", so the folder and the tree
    // are built before it and deleted after it. Each test suite built on this fixture runs this
    // anew, which is why the shared pointers can be set again after a teardown.
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        tree_ = new FakeUsbTree(dir_->Path());
        add_sample_usb_host(*tree_);
        SandboxOptions options;
        options.sys_tree = tree_->SysRoot();
        box_ = new Sandbox(options);
    }
    static void TearDownTestSuite() {
        delete box_;
        delete tree_;
        delete dir_;
    }
    // Removes what an earlier case left, so that a case without a file really starts with none.
    // The form with an error code does not throw when the removal fails.
    void SetUp() override {
        std::error_code ignored;
        std::filesystem::remove(box_->Path(kConf), ignored);
    }

    static Process Check(std::vector<std::string> args) {
        args.insert(args.begin(), Binary("hvusbcheck"));
        return box_->Run(args);
    }

    static inline TempDir* dir_ = nullptr;
    static inline FakeUsbTree* tree_ = nullptr;
    static inline Sandbox* box_ = nullptr;
};

// One run of the program and what must be seen from outside. An exit status keeps only its low
// eight bits, so the program's -1 is expected as 255 and its -2 as 254.
struct CheckCase {
    const char* name;
    std::vector<std::string> args;
    std::optional<std::string> conf;  // none: no file
    int status;
    std::string out;                   // "USAGE": the usage text
    std::optional<std::string> after;  // the file afterwards; none: unchanged (or still missing)
};

// Lets a failing case be shown by its name; googletest would otherwise dump the bytes of the
// struct.
void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

class UsbCheckCases : public UsbCheckTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(UsbCheckCases, StatusOutputAndFile) {
    const CheckCase& c = GetParam();
    if (c.conf) {
        ASSERT_TRUE(box_->WriteFile(kConf, *c.conf));
    }
    Process p = Check(c.args);
    EXPECT_EQ(p.Wait(0ms), c.status);
    EXPECT_EQ(p.Stdout(), c.out == "USAGE" ? "Usage:  " + Binary("hvusbcheck") + kUsage : c.out);
    // Three outcomes: the file has the new text given, it is the same as before, or a file that
    // was not there has not been created by the run either.
    if (c.after) {
        EXPECT_EQ(box_->ReadFile(kConf), *c.after);
    } else if (c.conf) {
        EXPECT_EQ(box_->ReadFile(kConf), *c.conf);
    } else {
        EXPECT_FALSE(box_->Exists(kConf));
    }
}

// A line whose controller is bus 2 in the file but bus 3 today.
const char* const kMovedLine = "/sys/bus/usb/devices/usb2/2-1 17 0000:00:1d.7\n";
// Lines that agree with the sample tree. The last field is the serial of the root hub, not of the
// device itself, so the first and third line, both below usb3, carry the same one.
const char* const kGoodLines =
    "/sys/bus/usb/devices/usb3/3-1 17 0000:00:1d.7\n"
    "/sys/bus/usb/devices/usb1/1-1 -3 0000:00:1a.0\n"
    "/sys/bus/usb/devices/usb3/3-1/3-1.3:1.0 5 0000:00:1d.7\n";

// A blank line counts as an entry but not as an error: in TestCountsBlankEntries, of three lines
// only the middle one is wrong, as its missing serial differs from the hub's. The too-long line in
// front of the three good ones makes "1 errors in 4 entries". For file names the limit is 4079
// characters: "/etc/" and 4075 more make 4080 and bring the usage text, while 4074 more make 4079,
// pass the parser and fail only when the file is read.
const CheckCase kCheckCases[] = {
    {"TestGoodSerials", {"-t"}, kGoodLines, 0, "", std::nullopt},
    {"TestTwoFieldLine", {"-t"}, "/sys/bus/usb/devices/usb3/3-1 17\n", 255, "1 errors in 1 entries\n", std::nullopt},
    {"TestMovedSerial", {"-t"}, kMovedLine, 255, "1 errors in 1 entries\n", std::nullopt},
    {"TestCountsBlankEntries",
     {"-t"},
     "\n/sys/bus/usb/devices/usb3/3-1 17\n   \n",
     255,
     "1 errors in 3 entries\n",
     std::nullopt},
    {"TestNoSerialWithoutHub", {"-t"}, "/sys/bus/usb/devices/usb9/9-1 17 no_serial\n", 0, "", std::nullopt},
    {"TestMissingFile", {"-t"}, std::nullopt, 255, kReadError, std::nullopt},
    {"RewriteMovesOntoTodaysBus", {}, kMovedLine, 0, "", "/sys/bus/usb/devices/usb3/3-1   17   0000:00:1d.7 \n"},
    {"RewriteMovesEveryComponent",
     {},
     "/sys/bus/usb/devices/usb2/2-1/2-1.2/2-1.2:1.0 -4 0000:00:1d.7\n",
     0,
     "",
     "/sys/bus/usb/devices/usb3/3-1/3-1.2/3-1.2:1.0   -4   0000:00:1d.7 \n"},
    {"RewriteKeepsUnknownSerial",
     {},
     "/sys/bus/usb/devices/usb5/5-1 9 0000:00:99.0\n",
     0,
     "",
     "/sys/bus/usb/devices/usb5/5-1   9   0000:00:99.0 \n"},
    {"RewriteDropsLinesWithoutOwnSerial",
     {},
     "/sys/bus/usb/devices/usb7/7-1 3 no_serial\n"
     "/sys/bus/usb/devices/usb4/4-1 402 hvhci_hcd.0\n"
     "/sys/bus/usb/devices/usb4/4-2 403 hvhci_hcX\n"
     "/sys/bus/usb/devices/usb1/1-1 -3\n"
     "/sys/bus/usb/devices/usb1\n"
     "\n"
     "/sys/bus/usb/devices/usb2/2-1 17 0000:00:1d.7\n",
     0,
     "",
     "/sys/bus/usb/devices/usb3/3-1   17   0000:00:1d.7 \n"},
    {"RewriteAddsSerials",
     {"-a"},
     "/sys/bus/usb/devices/usb1/1-1 -3\n/sys/bus/usb/devices/usb8/8-1 6\n",
     0,
     "",
     "/sys/bus/usb/devices/usb1/1-1   -3   0000:00:1a.0 \n/sys/bus/usb/devices/usb8/8-1   6   no_serial \n"},
    // No reader takes a line longer than 4079 characters: an error, and
    // not written back.
    {"TestTooLongLine",
     {"-t"},
     "/sys/" + std::string(4080, 'x') + " 17 0000:00:1d.7\n" + kGoodLines,
     255,
     "1 errors in 4 entries\n",
     std::nullopt},
    {"RewriteDropsTooLongLine",
     {},
     "/sys/" + std::string(4080, 'x') + " 17 0000:00:1d.7\n" + kMovedLine,
     0,
     "",
     "/sys/bus/usb/devices/usb3/3-1   17   0000:00:1d.7 \n"},
    {"RewriteMissingFile", {}, std::nullopt, 255, kReadError, std::nullopt},
    {"UnknownOption", {"-x"}, kMovedLine, 254, "USAGE", std::nullopt},
    {"Help", {"-h"}, kMovedLine, 254, "USAGE", std::nullopt},
    {"LoneDash", {"-"}, kMovedLine, 254, "USAGE", std::nullopt},
    {"NonOptionPassedOver", {"foo", "-t"}, kMovedLine, 255, "1 errors in 1 entries\n", std::nullopt},
    {"OnlySecondCharacterCounts", {"-ta"}, kMovedLine, 255, "1 errors in 1 entries\n", std::nullopt},
    {"FileOptionLast", {"-t", "-f"}, kMovedLine, 254, "USAGE", std::nullopt},
    {"FileNameTooLong", {"-f", "/etc/" + std::string(4075, 'x')}, kMovedLine, 254, "USAGE", std::nullopt},
    {"FileNameAtLimit", {"-t", "-f", "/etc/" + std::string(4074, 'x')}, kMovedLine, 255, kReadError, std::nullopt},
    {"TestFolderCannotBeRead", {"-t", "-f", "/etc"}, std::nullopt, 255, kReadError, std::nullopt},
    {"RewriteFolderCannotBeRead", {"-f", "/var/tmp"}, std::nullopt, 255, kReadError, std::nullopt},
    {"FileOptionPicksFile", {"-t", "-f", "/etc/halvermoot/none.conf"}, kGoodLines, 255, kReadError, std::nullopt},
};

// The case's own name becomes part of the test's name, so names in the table must be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Table, UsbCheckCases, ::testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Repeats the format for 1 up to and including count. The format must hold exactly one %d, and a
// finished line must stay below 128 characters, or snprintf cuts it and its newline is lost.
std::string numbered_lines(const char* format, int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        char line[128];
        snprintf(line, sizeof line, format, i);
        text += line;
    }
    return text;
}

// A path that cannot be read gives a result of all zeros. The word struct is needed because the
// function stat hides the type of the same name.
struct stat stat_of(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info;
}

TEST_F(UsbCheckTest, RewriteKeepsEveryLine) {
    ASSERT_TRUE(box_->WriteFile(kConf, numbered_lines("/sys/bus/usb/devices/usb2/2-1/2-1.%d 17 0000:00:1d.7\n", 70)));
    EXPECT_EQ(Check({}).Wait(0ms), 0);
    EXPECT_EQ(box_->ReadFile(kConf), numbered_lines("/sys/bus/usb/devices/usb3/3-1/3-1.%d   17   0000:00:1d.7 \n", 70));
}

// A line after the 64th is checked too: a wrong serial there is no success.
TEST_F(UsbCheckTest, TestChecksEveryLine) {
    // The 70 lines in front are right and the only wrong one is the 71st, so a check that stopped
    // early would report success.
    ASSERT_TRUE(box_->WriteFile(
        kConf, numbered_lines("/sys/bus/usb/devices/usb3/3-1/3-1.%d 17 0000:00:1d.7\n", 70) + kMovedLine));
    Process p = Check({"-t"});
    EXPECT_EQ(p.Wait(0ms), 255);
    EXPECT_EQ(p.Stdout(), "1 errors in 71 entries\n");
}

// The file is replaced whole (a reader holding the old one reads it to its
// end), with the old file's mode and owner, and no temporary file is left.
TEST_F(UsbCheckTest, RewriteReplacesTheFileKeepingModeAndOwner) {
    ASSERT_TRUE(box_->WriteFile(kConf, kMovedLine));
    const std::string host = box_->Path(kConf);
    ASSERT_EQ(chmod(host.c_str(), 0640), 0);
    // Giving the file to another owner needs root. Both ids differ from root's, so a new file that
    // merely kept its creator's owner would be noticed.
    ASSERT_EQ(chown(host.c_str(), 1001, 1002), 0);
    const struct stat before = stat_of(host);
    // Opened before the rewrite and kept open past it. This holds on to the old inode, so its
    // number cannot be given to the new file and the comparison of inode numbers below means
    // something.
    FILE* old_reader = fopen(host.c_str(), "re");
    ASSERT_TRUE(old_reader);

    EXPECT_EQ(Check({}).Wait(0ms), 0);

    const struct stat after = stat_of(host);
    // A different inode shows that a new file took the old one's name; writing into the old file
    // would have kept the number.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, 1001u);
    EXPECT_EQ(after.st_gid, 1002u);
    char line[128] = {};
    // The early reader still gets the old line in full, though the name now leads to the new file.
    EXPECT_TRUE(fgets(line, sizeof line, old_reader));
    EXPECT_STREQ(line, kMovedLine);
    fclose(old_reader);
    std::vector<std::string> names;
    // Collects every name that begins with "usb.conf", which would show a temporary file named
    // after it. The lock file is expected to stay. A folder is listed in no fixed order, hence the
    // sort.
    for (const auto& entry : std::filesystem::directory_iterator(box_->Path("/etc/halvermoot"))) {
        const std::string name = entry.path().filename();
        if (name.starts_with("usb.conf")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"usb.conf", "usb.conf.lock"}));
}

// The commands that make the folder refuse a write. The first one runs before the file is written
// and the others after it, so the list must not be empty.
struct FailedWriteCase {
    const char* name;
    std::vector<std::vector<std::string>> make_folder;  // run inside before the file is written
};

void PrintTo(const FailedWriteCase& c, std::ostream* out) { *out << c.name; }

class UsbCheckFailedWrite : public UsbCheckTest, public ::testing::WithParamInterface<FailedWriteCase> {
protected:
    // The mount covers the folder in a sandbox that the next case uses too, so it is taken off
    // after each case.
    void TearDown() override { box_->Run({"umount", "/etc/halvermoot"}); }
};

// A rewrite that cannot be written leaves the old file as it was and says so.
TEST_P(UsbCheckFailedWrite, OldFileUntouched) {
    // A mount needs an existing folder to go onto, and the file that would bring the folder with
    // it is written only after the first mount.
    ASSERT_EQ(box_->Run({"mkdir", "-p", "/etc/halvermoot"}).Wait(0ms), 0);
    // Sixty lines are chosen to fit one page but not two copies: the old text has 9 lines of 52
    // bytes and 51 of 53, 3171 in all, and the rewritten one 5 bytes more a line, 3471. Each fits
    // 4096 bytes, but tmpfs hands out whole pages and the old file holds the only one.
    const std::string text = numbered_lines("/sys/bus/usb/devices/usb2/2-1/2-1.%d 17 0000:00:1d.7\n", 60);
    const auto& steps = GetParam().make_folder;
    ASSERT_EQ(box_->Run(steps[0]).Wait(0ms), 0);
    ASSERT_TRUE(box_->WriteFile(kConf, text));
    // The read-only remount has to come after the file is in place, since nothing could be written
    // there any more.
    for (std::size_t i = 1; i < steps.size(); ++i) ASSERT_EQ(box_->Run(steps[i]).Wait(0ms), 0);
    const ino_t before = stat_of(box_->Path(kConf)).st_ino;

    Process p = Check({});
    EXPECT_EQ(p.Wait(0ms), 255);
    // The program gives the same message whether it is the lock or the replacement that fails, so
    // the test does not depend on which comes first.
    EXPECT_EQ(p.Stdout(), "ERROR: can't write configuration file \n");
    EXPECT_EQ(box_->ReadFile(kConf), text);
    // The same inode and the same text together show that the old file was neither replaced nor
    // written over.
    EXPECT_EQ(stat_of(box_->Path(kConf)).st_ino, before);
}

const FailedWriteCase kFailedWriteCases[] = {
    {"ReadOnlyFolder",
     {{"mount", "--bind", "/etc/halvermoot", "/etc/halvermoot"},
      {"mount", "-o", "remount,bind,ro", "/etc/halvermoot"}}},
    // One page: the old file fills it, the new one finds no room.
    {"FullDisk", {{"mount", "-t", "tmpfs", "-o", "size=4k", "hv-full", "/etc/halvermoot"}}},
};

INSTANTIATE_TEST_SUITE_P(Table, UsbCheckFailedWrite, ::testing::ValuesIn(kFailedWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Another writer, a process of its own, holding the file's lock until told.
class LockHolder {
public:
    // Forks a child that takes the lock, reports the outcome in one byte and then blocks until
    // told to end. The constructor returns only after reading that byte, so the lock is already
    // held when the test goes on. If a pipe or the fork fails, Held() is false and there is no
    // child to release.
    explicit LockHolder(const std::string& file) {
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(release_, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            ConfigFileLock lock(file);
            char byte = lock.Held() ? 'y' : 'n';
            // The child leaves by _exit, so it runs none of the test program's exit handlers and
            // no destructor, not even the lock's: the lock ends with the process.
            if (write(ready[1], &byte, 1) != 1 || read(release_[0], &byte, 1) != 1) _exit(1);
            _exit(0);
        }
        // With the parent's own write end closed, a child that dies without reporting gives end of
        // file here instead of a read that waits for ever.
        close(ready[1]);
        char byte = 'n';
        held_ = read(ready[0], &byte, 1) == 1 && byte == 'y';
        close(ready[0]);
    }
    ~LockHolder() { Release(); }
    bool Held() const { return held_; }
    // A byte, not a close: every process forked since holds the pipe too.
    void Release() {
        // Makes a second call harmless: the destructor runs after a test has already released the
        // lock, and pid_ is -1 by then.
        if (pid_ <= 0) return;
        (void)!write(release_[1], "x", 1);
        // Waiting for the child to end means that the lock is gone when this returns, and that no
        // zombie is left.
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        close(release_[0]);
        close(release_[1]);
    }

private:
    int release_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool held_ = false;
};

// Another writer holding the file's lock makes the rewrite wait for it
// rather than lose that writer's change.
// (`-f` takes the lock beside the file it names.)
TEST_F(UsbCheckTest, RewriteWaitsForAnotherWritersLock) {
    // The second file shows that the lock belongs to the file named by -f; a lock on the default
    // path alone would let that rewrite run straight through.
    for (const char* file : {kConf, "/etc/halvermoot/other.conf"}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(box_->WriteFile(file, kMovedLine));
        LockHolder writer(box_->Path(file));
        ASSERT_TRUE(writer.Held());
        Process p = box_->Spawn({Binary("hvusbcheck"), "-f", file});
        // After half a second the program must still be running and the file untouched. The long
        // limit further down only keeps a hung run from blocking the suite.
        EXPECT_FALSE(p.Wait(500ms));
        EXPECT_EQ(box_->ReadFile(file), kMovedLine);
        writer.Release();
        EXPECT_EQ(p.Wait(20s), 0);
        EXPECT_EQ(box_->ReadFile(file), "/sys/bus/usb/devices/usb3/3-1   17   0000:00:1d.7 \n");
    }
}

}  // namespace
