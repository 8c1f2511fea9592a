#include "sandbox.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace hvtest;

namespace {

TEST(SyslogParse, LineTable) {
    struct Case {
        const char* line;
        int facility, severity;
        const char* ident;
        int pid;
        const char* message;
    };
    const Case cases[] = {
        {"<188>Dec 16 09:01:02 hvltsd[42]: INFO: started", 23, 4, "hvltsd", 42, "INFO: started"},
        {"<187>Jan  3 10:00:00 _hvltsd[7]: * unexpected_handler *", 23, 3, "_hvltsd", 7, "* unexpected_handler *"},
        {"<188>hvltsd[9]: ERROR: text", 23, 4, "hvltsd", 9, "ERROR: text"},
        {"<14>tag: no pid", 1, 6, "tag", 0, "no pid"},
    };
    for (const Case& c : cases) {
        auto record = parse_syslog_line(c.line);
        ASSERT_TRUE(record) << c.line;
        EXPECT_EQ(record->facility, c.facility) << c.line;
        EXPECT_EQ(record->severity, c.severity) << c.line;
        EXPECT_EQ(record->ident, c.ident) << c.line;
        EXPECT_EQ(record->pid, c.pid) << c.line;
        EXPECT_EQ(record->message, c.message) << c.line;
    }
    EXPECT_FALSE(parse_syslog_line("no priority"));
}

class SandboxTest : public ::testing::Test {
protected:
    Sandbox box_;
};

TEST_F(SandboxTest, SystemFoldersArePrivate) {
    Process p = box_.Run({"sh", "-c",
                          "mkdir -p /etc/halvermoot && echo x > /etc/halvermoot/probe && "
                          "echo y > /var/run/probe && cat /etc/halvermoot/probe /run/probe"});
    EXPECT_EQ(p.Wait(0ms), 0) << p.Stderr();
    EXPECT_EQ(p.Stdout(), "x\ny\n");
    EXPECT_FALSE(fs::exists("/etc/halvermoot/probe"));
    EXPECT_FALSE(fs::exists("/run/probe"));
    std::ifstream inside(box_.Path("/etc/halvermoot/probe"));
    std::string text;
    inside >> text;
    EXPECT_EQ(text, "x");
}

// A file written from outside is what a program inside reads, in a folder
// made for it, and a second write replaces the first rather than appending.
TEST_F(SandboxTest, WrittenFilesAreSeenInsideOnly) {
    ASSERT_TRUE(box_.WriteFile("/etc/halvermoot/new/probe.conf", "first, and longer\n"));
    ASSERT_TRUE(box_.WriteFile("/etc/halvermoot/new/probe.conf", "second\n"));
    Process p = box_.Run({"cat", "/etc/halvermoot/new/probe.conf"});
    EXPECT_EQ(p.Wait(0ms), 0) << p.Stderr();
    EXPECT_EQ(p.Stdout(), "second\n");
    EXPECT_EQ(box_.ReadFile("/etc/halvermoot/new/probe.conf"), "second\n");
    EXPECT_FALSE(fs::exists("/etc/halvermoot/new/probe.conf"));
}

// A test's `useradd -m` or a root program's dot file must not reach the host.
TEST_F(SandboxTest, WritesToHostFoldersStayInside) {
    const std::string name = "hv-sandbox-probe-" + std::to_string(getpid());
    for (const char* folder : {"/home", "/root", "/opt", "/srv", "/mnt", "/media"}) {
        if (!fs::is_directory(folder)) continue;
        const std::string path = std::string(folder) + "/" + name;
        Process p = box_.Run({"sh", "-c", "mkdir \"$0\" && echo x > \"$0/file\" && cat \"$0/file\"", path});
        EXPECT_EQ(p.Wait(0ms), 0) << folder << ": " << p.Stderr();
        EXPECT_EQ(p.Stdout(), "x\n") << folder;
        EXPECT_TRUE(fs::exists(box_.Path(path + "/file"))) << folder;
        std::error_code ignored;
        EXPECT_FALSE(fs::exists(path)) << path << " appeared on the host";
        fs::remove_all(path, ignored);  // the host copy a failure made
    }
}

// What the sandbox does not make its own is read-only, host mounts below a
// folder too: a test that writes through a wrong path gets EROFS instead of
// changing the host. Its own folders and the kept build tree stay writable.
TEST_F(SandboxTest, HostFoldersItDoesNotReplaceAreReadOnly) {
    const std::string name = "hvtest-" + std::to_string(getpid());
    const std::string kept = fs::current_path();  // in the build tree
    struct Case {
        std::string folder;
        int error;  // of creating a file there; 0 when it is made
        bool on_host;
    };
    const Case cases[] = {
        {"/", EROFS, false}, {"/boot", EROFS, false}, {"/sys/fs/cgroup", EROFS, false},
        {"/etc", 0, false},  {"/usr", 0, false},      {"/tmp", 0, false},
        {"/run", 0, false},  {kept, 0, true},
    };
    for (const Case& c : cases) {
        if (!fs::is_directory(c.folder)) continue;
        const std::string path = (c.folder == "/" ? "" : c.folder) + "/" + name;
        const pid_t child = box_.Fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            _exit(fd >= 0 ? 0 : errno);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.error) << path;
        EXPECT_EQ(fs::exists(path), c.on_host) << path;
        std::error_code ignored;
        fs::remove(path, ignored);  // the kept one, or what a failure made on the host
    }
}

TEST_F(SandboxTest, OwnPidNamespaceAndUser) {
    Process p =
        box_.Run({"sh", "-c", "echo $$; id -u"}, {.uid = 65534, .gid = 65534, .env = {}, .capture_output = true});
    ASSERT_EQ(p.Wait(0ms), 0) << p.Stderr();
    int pid = 0, uid = -1;
    ASSERT_EQ(sscanf(p.Stdout().c_str(), "%d %d", &pid, &uid), 2);
    EXPECT_LT(pid, 100);  // a fresh PID namespace
    EXPECT_EQ(uid, 65534);
}

TEST_F(SandboxTest, SyslogIsCaptured) {
    box_.Run({"logger", "-p", "local7.warning", "-t", "probe", "hello sandbox"});
    EXPECT_TRUE(box_.WaitForLog([](const SyslogRecord& r) {
        return r.ident == "probe" && r.message == "hello sandbox" && r.facility == LOG_LOCAL7 >> 3 &&
               r.severity == LOG_WARNING;
    }));
}

TEST_F(SandboxTest, PrivateSystemBusAnswers) {
    EXPECT_EQ(box_.NameOwner("org.freedesktop.DBus"), "org.freedesktop.DBus");
    EXPECT_FALSE(box_.NameOwner("com.Halvermoot.TerminalServer"));
}

TEST_F(SandboxTest, ExitStatusAndSignalsReachTheTest) {
    EXPECT_EQ(box_.Run({"sh", "-c", "exit 7"}).Wait(0ms), 7);
    Process sleeper = box_.Spawn({"sleep", "30"});
    sleeper.Signal(SIGTERM);
    EXPECT_EQ(sleeper.Wait(5s), 128 + SIGTERM);
}

}  // namespace

// A made-up sysfs tree stands at "/sys" for the programs inside, and edits
// the test makes to it afterwards are seen there at once.
TEST(SandboxSysTree, BoundOverSys) {
    char pattern[] = "/tmp/hvtest-sys-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    const std::string tree = pattern;
    fs::create_directories(tree + "/bus/usb/devices/usb2");
    std::ofstream(tree + "/bus/usb/devices/usb2/serial") << "0000:00:1d.7\n";
    {
        SandboxOptions options;
        options.sys_tree = tree;
        Sandbox box(options);
        Process cat = box.Run({"cat", "/sys/bus/usb/devices/usb2/serial"});
        EXPECT_EQ(cat.Wait(0ms), 0);
        EXPECT_EQ(cat.Stdout(), "0000:00:1d.7\n");
        EXPECT_FALSE(box.Exists("/sys/kernel"));
        std::ofstream(tree + "/bus/usb/devices/usb2/serial") << "0000:00:1a.0\n";
        EXPECT_EQ(box.ReadFile("/sys/bus/usb/devices/usb2/serial"), "0000:00:1a.0\n");
    }
    // Without the option the host's own /sys stays.
    Sandbox plain;
    EXPECT_TRUE(plain.Exists("/sys/kernel"));
    fs::remove_all(tree);
}
