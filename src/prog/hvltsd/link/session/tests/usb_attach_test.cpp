// The attach tool runs with its arguments as given, and refuses bus ids
// that it would misread.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "link/session/usb_attach.h"
#include "link/testing/link_test_support.h"
#include "link/testing/test_names.h"
#include "process_group.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Runs the USB attach code against small shell scripts that leave files in a temporary folder. The
// direct tests read back the arguments a script recorded, or check that it left no file when the
// request was refused. The worker tests use a script that hangs, learn its process group from a
// file and watch that group disappear. This flag is what the direct calls pass as their cancel
// signal, and it stays false.
const std::atomic<bool> kNotCancelled{false};

void run_attach(const std::string& tool, const std::string& bus_id) {
    RunUsbAttach(tool, "10.1.2.3", bus_id, 10s, kNotCancelled);
}

template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds bound) {
    // The deadline is looked at only after a failed try, so the condition is tested at least once,
    // then about every 10 ms.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class UsbAttach : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.empty());
        tool_ = dir_ + "/usbip";
        std::ofstream script(tool_);
        // Records the argument count and then one argument a line, so text that a shell had split
        // or expanded would show up at once.
        script << "#!/bin/sh\n{ echo $#; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > " << dir_ << "/args\n";
        // Closed before the tool is run, because executing a file that is still open for writing
        // can fail with ETXTBSY.
        script.close();
        chmod(tool_.c_str(), 0700);
    }
    std::string Recorded() { return read_text(dir_ + "/args"); }

    LogCapture log_;
    TempDir temp_;
    // Refers into temp_, which must therefore be declared before it.
    const std::string& dir_ = temp_.Path();
    std::string tool_;
};

TEST_F(UsbAttach, HostileTextIsOneArgument) {
    run_attach(tool_, "1-1.2; rm -rf \"/\" 'x' $(id)");
    EXPECT_EQ(Recorded(), "3\n--attach\n10.1.2.3\n1-1.2; rm -rf \"/\" 'x' $(id)\n");
}

struct AttachRefusal {
    const char* what;
    // Empty means the recording script of the fixture.
    std::string tool;
    std::string bus_id;
};

class UsbAttachRefusal : public UsbAttach, public ::testing::WithParamInterface<AttachRefusal> {};

TEST_P(UsbAttachRefusal, RunsNothing) {
    std::string tool = GetParam().tool.empty() ? tool_ : GetParam().tool;
    run_attach(tool, GetParam().bus_id);
    // The script creates this file whenever it runs, so its absence shows that it was not started.
    EXPECT_FALSE(fs::exists(dir_ + "/args"));
    EXPECT_TRUE(log_.Contains("USB attach request of 10.1.2.3 refused"));
}

INSTANTIATE_TEST_SUITE_P(Cases, UsbAttachRefusal,
                         ::testing::Values(AttachRefusal{"empty", "", ""}, AttachRefusal{"option", "", "--help"},
                                           AttachRefusal{"newline", "", "1-1\nx"},
                                           AttachRefusal{"escape", "", "1-1\x1b[2J"},
                                           AttachRefusal{"too long", "", std::string(1000, 'a')},
                                           AttachRefusal{"relative tool", "usbip", "1-1"}),
                         HV_CASE_NAMES);

TEST_F(UsbAttach, TheLongestCommandLineStillRuns) {
    size_t room = kMaxAttachCommandLine - (tool_.size() + 1 + 8 + 1 + 8 + 1);
    run_attach(tool_, std::string(room, 'b'));
    EXPECT_TRUE(fs::exists(dir_ + "/args"));
}

// A tool that never ends: it records its process group, starts a child of
// its own and waits for it.
class HangingUsbAttach : public UsbAttach {
protected:
    void SetUp() override {
        UsbAttach::SetUp();
        std::ofstream script(tool_);
        // The id is written to a temporary name and renamed, so a reader sees either no group file
        // or a complete one.
        script << "#!/bin/sh\nsleep 300 &\necho $$ > " << dir_ << "/group.tmp\nmv " << dir_ << "/group.tmp " << dir_
               << "/group\nwait\n";
        script.close();
    }
    // The tool's process group once it runs, else 0.
    pid_t Group() {
        std::string text = read_text(dir_ + "/group");
        return text.empty() ? 0 : std::stoi(text);
    }
    static bool GroupGone(pid_t group) { return !process_group_alive(group); }
};

TEST_F(HangingUsbAttach, TimeLimitKillsTheToolsWholeGroup) {
    UsbAttachWorker worker(tool_, 300ms);
    worker.Request("10.1.2.3", "1-1");
    ASSERT_TRUE(eventually([&] { return Group() > 0; }, 10s));
    EXPECT_TRUE(eventually([&] { return GroupGone(Group()); }, 10s)) << "the tool and its child are killed";
    EXPECT_TRUE(eventually([&] { return log_.Contains("did not end within 300 ms and was killed"); }, 5s));

    // The worker goes on with the next request.
    fs::remove(dir_ + "/group");
    // The old group file is gone, so a group found from here on belongs to the second request.
    worker.Request("10.1.2.3", "1-2");
    EXPECT_TRUE(eventually([&] { return Group() > 0; }, 10s));
}

TEST_F(HangingUsbAttach, RequestsNeverWaitAndStopEndsTheRunningTool) {
    // With a limit of 300 s, longer than any wait below, only stopping the worker can end the
    // tool.
    auto worker = std::make_unique<UsbAttachWorker>(tool_, 300s);
    const auto asked = std::chrono::steady_clock::now();
    for (int i = 0; i < 8; ++i) worker->Request("10.1.2.3", "1-" + std::to_string(i));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s) << "the caller is the link's receive thread";
    ASSERT_TRUE(eventually([&] { return Group() > 0; }, 10s));
    pid_t group = Group();

    // Destroying the worker may block until the tool has ended, so it runs on its own thread while
    // the test watches the group.
    std::thread stopping([&] { worker.reset(); });
    EXPECT_TRUE(eventually([&] { return GroupGone(group); }, 10s));
    stopping.join();
    // Ending by a stop must not be reported as a time-out.
    EXPECT_FALSE(log_.Contains("did not end within"));
}

}  // namespace
