// hv-observer on a real X server, started as the console does: as the
// watched session's (unprivileged) user with that display's DISPLAY and
// XAUTHORITY. Fake privilege tools on PATH record any call.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "build_tree.h"
#include "sandbox.h"
#include "screen_shot.h"
#include "temp_dir.h"

using namespace std::chrono_literals;

namespace {

constexpr uid_t kNobody = 65534;
constexpr const char* kDisplay = ":7";
constexpr const char* kAuthority = "/tmp/observer/xauthority";
constexpr const char* kCalled = "/tmp/observer/called";

// Reads the number after the first occurrence of the name; stoi skips the blanks and stops at the
// first character after the digits. A missing name gives nullopt, which equals no expected number,
// so the check fails instead of passing by chance.
std::optional<int> field(const std::string& text, const std::string& name) {
    const size_t at = text.find(name);
    if (at == std::string::npos) return std::nullopt;
    return std::stoi(text.substr(at + name.size()));
}

class ObserverOnXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(box_.Path("/tmp/observer/bin"));
        chmod(box_.Path("/tmp/observer").c_str(), 0755);
        for (const char* tool : {"gnomesu", "gksu"}) {
            const std::string path = box_.Path(std::string("/tmp/observer/bin/") + tool);
            write_text(path, std::string("#!/bin/sh\necho \"$0 $*\" >> ") + kCalled + "\nexit 1\n");
            chmod(path.c_str(), 0755);
        }
        box_.Run({"xauth", "-f", kAuthority, "add", kDisplay, ".", "5ca1ab1e0ddba11c0ffee0000feedbee"});
        // xauth keeps the file private to its owner, so it is handed to the user the observer runs
        // as; without this the observer could not read its cookie.
        ASSERT_EQ(chown(box_.Path(kAuthority).c_str(), kNobody, kNobody), 0);
        server_ =
            box_.Spawn({"Xvfb", kDisplay, "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-auth", kAuthority});
        // A started process is not yet a listening server: a real client is asked again and again
        // until it reports the screen width given above.
        ASSERT_TRUE(hvtest::wait_until(
            [&] {
                return XClient({"xwininfo", "-root"}).find("Width: 1920") != std::string::npos;
            },
            30s))
            << server_.Stderr();
    }
    void TearDown() override {
        server_.Signal(SIGTERM);
        server_.Wait(10s);
    }

    // Only standard output is returned, so callers look for expected text in it rather than for an
    // exit status.
    std::string XClient(const std::vector<std::string>& argv) {
        auto run =
            box_.Run(argv, {.env = {std::string("DISPLAY=") + kDisplay, std::string("XAUTHORITY=") + kAuthority}}, 20s);
        return run.Stdout();
    }

    // Saves the whole screen as a PNG, from inside the sandbox's namespaces.
    bool KeepScreenshot(const std::string& path) {
        const pid_t child = box_.Fork();
        if (child == 0) {
            // Set only in the child, so the test's own environment stays as it was; Xlib looks the
            // variable up when it opens the display.
            setenv("XAUTHORITY", kAuthority, 1);
            _exit(save_screen_png(kDisplay, path) ? 0 : 1);
        }
        int status = -1;
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    hvtest::Sandbox box_;
    hvtest::Process server_;
};

TEST_F(ObserverOnXvfb, ShowsTheNoticeCentredWithoutAskingForRights) {
    auto observer = box_.Spawn({hvtest::Binary("hv-observer")},
                               {.uid = kNobody,
                                .gid = kNobody,
                                .env = {std::string("DISPLAY=") + kDisplay, std::string("XAUTHORITY=") + kAuthority,
                                        "PATH=/tmp/observer/bin:/usr/bin:/bin", "HOME=/tmp/observer"}});
    std::string info;
    ASSERT_TRUE(hvtest::wait_until(
        [&] {
            // Each poll overwrites info, so the geometry checks below use the answer that first
            // showed the window as viewable.
            info = XClient({"xwininfo", "-name", "[Administrator]Attention!"});
            return info.find("Map State: IsViewable") != std::string::npos;
        },
        30s))
        << observer.Stderr();
    // The whole 1920x1080 screen is available, so the notice of 400x100 belongs at (1920 - 400) /
    // 2 = 760 and (1080 - 100) / 2 = 490.
    EXPECT_EQ(field(info, "Absolute upper-left X:"), 760);
    EXPECT_EQ(field(info, "Absolute upper-left Y:"), 490);
    EXPECT_EQ(field(info, "Width:"), 400);
    EXPECT_EQ(field(info, "Height:"), 100);

    EXPECT_TRUE(KeepScreenshot(hvtest::BuildTreePath(HV_OBSERVER_SHOT)));
    EXPECT_FALSE(file_exists(box_.Path(kCalled))) << box_.ReadFile(kCalled);
    EXPECT_EQ(XClient({"xwininfo", "-root", "-tree"}).find("User privilege error"), std::string::npos);

    observer.Signal(SIGINT);
    // SIGINT is 2, so the expected status is 130.
    EXPECT_EQ(observer.Wait(20s), 128 + SIGINT);
}

}  // namespace
