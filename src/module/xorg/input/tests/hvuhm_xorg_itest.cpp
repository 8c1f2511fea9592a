// The mouse driver in a real X.Org server inside a sandbox: records written
// into the session's mouse endpoint move the pointer and reach an X client
// as button events, and the device carries the button and axis labels.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "hvxhid.h"
#include "mouse_record.h"
#include "xorg_server.h"

namespace {

using namespace std::chrono_literals;

// Written out here, not taken from the library, so a wrong path fails; the
// test reaches the sandbox's "/var/run" through "/run".
constexpr const char* kMousePath = "/run/hvxh42m.sock";

// The session is passed on as text, so a test can also hand over one that is not a number.
hvtest::XorgInputDevice mouse_device(const std::string& session) {
    return {"mouse", "hvuhm", {{"HalvermootSession", session}}};
}

// Each test starts the server itself, because some need a different device or expect the start to
// fail. The members are destroyed in reverse order: the probe goes before the server it is
// connected to, and the sandbox both run in goes last.
class MouseDriver : public ::testing::Test {
protected:
    void StartServer() {
        // Station 42 has to match the number in kMousePath, or Send would look for another
        // endpoint.
        server_.emplace(box_, std::vector{mouse_device("42")});
        ASSERT_TRUE(server_->WaitReady()) << server_->Log() << server_->process().Stderr();
    }

    // Needs StartServer first, since the probe connects to that server's display.
    void StartProbe() {
        probe_.emplace(box_, server_->Display());
        ASSERT_TRUE(probe_->WaitReady()) << probe_->Output();
    }

    // Writes mouse records into the session's endpoint, as the link does.
    void Send(const std::vector<Mouse>& records) {
        HvxhidEndpoint endpoint{};
        // Opening a FIFO for writing with O_NONBLOCK fails at once with ENXIO when nobody has it
        // open for reading, so a driver that is not listening fails the test and does not hang it.
        endpoint.descriptor = open(box_.Path(kMousePath).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(endpoint.descriptor, 0) << strerror(errno);
        for (const Mouse& mouse : records) {
            const HvxhidRecord record = mouse_record(mouse);
            char error[HVXHID_ERROR_SIZE] = "";
            // EXPECT and not ASSERT, because an early return would skip the close below.
            EXPECT_TRUE(hvxhid_send_mouse_event(&endpoint, &record, error)) << error;
        }
        close(endpoint.descriptor);
    }

    // The record travels through the driver and the server on their own time, so the position is
    // polled for up to 20 s.
    bool WaitForPointer(const std::string& position) {
        return hvtest::wait_until([&] { return hvtest::query_pointer(box_, server_->Display()) == position; }, 20s);
    }

    hvtest::Sandbox box_;
    std::optional<hvtest::XorgServer> server_;
    std::optional<hvtest::PointerProbe> probe_;
};

TEST_F(MouseDriver, LoadsAndShowsTheButtonAndAxisLabels) {
    StartServer();
    const std::string log = server_->Log();
    EXPECT_NE(log.find("Module hvuhm: vendor=\"Halvermoot Inc.\""), std::string::npos) << log;
    EXPECT_NE(log.find("ABI class: X.Org XInput driver, version " HV_XINPUT_ABI "\n"), std::string::npos) << log;
    struct stat info {};
    ASSERT_EQ(stat(box_.Path(kMousePath).c_str(), &info), 0);
    // The endpoint is a FIFO that only its owner can read and write; the mask 0777 strips the file
    // type from the mode before comparing.
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(hvtest::input_device_labels(box_, server_->Display(), "mouse"),
              "button Button Left\nbutton Button Middle\nbutton Button Right\nbutton Button Wheel Up\n"
              "button Button Wheel Down\naxis Rel X\naxis Rel Y\n");
}

TEST_F(MouseDriver, RecordPutsThePointerThere) {
    StartServer();
    Send({{100, 50, 0, 0}});
    EXPECT_TRUE(WaitForPointer("100 50")) << hvtest::query_pointer(box_, server_->Display());
    // A second position shows that the values are absolute: added to the first they would give 400
    // 250.
    Send({{300, 200, 0, 0}});
    EXPECT_TRUE(WaitForPointer("300 200")) << hvtest::query_pointer(box_, server_->Display());
}

// What a client sees: the server drops a press of a held button and a
// release of a free one, and a click that comes with a move lands at the
// old position.
TEST_F(MouseDriver, ButtonsReachTheClient) {
    StartServer();
    StartProbe();
    // Gives the pointer a known place, so the press in the next batch has an old position to land
    // at.
    Send({{10, 20, 0, 0}});
    ASSERT_TRUE(WaitForPointer("10 20"));
    // Buttons 1 press at 10 20, before the move to 30 40. Buttons 5 add button 2, and the repeated
    // press of 1 is dropped. Buttons 0 release 1 and 2, buttons 2 press button 3, and the last 0
    // releases it.
    Send({{30, 40, 1, 0}, {30, 40, 5, 0}, {30, 40, 0, 0}, {30, 40, 2, 0}, {30, 40, 0, 0}});
    // This is the last event of the batch; once it is there, the whole output can be compared
    // exactly.
    ASSERT_TRUE(probe_->WaitForLine("ButtonRelease 3 30 40")) << probe_->Output();
    EXPECT_EQ(probe_->Output(),
              "ready\nButtonPress 1 10 20\nButtonPress 2 30 40\nButtonRelease 1 30 40\nButtonRelease 2 30 40\n"
              "ButtonPress 3 30 40\nButtonRelease 3 30 40\n");
}

TEST_F(MouseDriver, WheelStepsClickButtonsFourAndFive) {
    StartServer();
    StartProbe();
    Send({{5, 5, 0, 0}});
    ASSERT_TRUE(WaitForPointer("5 5"));
    Send({{5, 5, 0, 1}});
    ASSERT_TRUE(probe_->WaitForLine("ButtonRelease 4 5 5")) << probe_->Output();
    // A fast spin of three steps, then one more.
    Send({{5, 5, 0, 0xFFFD}, {5, 5, 0, 0}, {5, 5, 0, 0xFFFF}});
    // 0xFFFD is -3 and 0xFFFF is -1, with a record of no steps between them, so button 5 is
    // released four times in all.
    ASSERT_TRUE(probe_->WaitForLine("ButtonRelease 5 5 5", 4)) << probe_->Output();
    EXPECT_EQ(probe_->Output(),
              "ready\nButtonPress 4 5 5\nButtonRelease 4 5 5\n"
              "ButtonPress 5 5 5\nButtonRelease 5 5 5\nButtonPress 5 5 5\nButtonRelease 5 5 5\n"
              "ButtonPress 5 5 5\nButtonRelease 5 5 5\nButtonPress 5 5 5\nButtonRelease 5 5 5\n");
}

TEST_F(MouseDriver, UnknownRecordIsLoggedAndReadingGoesOn) {
    StartServer();
    // Written directly, since mouse_record sets the mouse command and these records must carry
    // another. Each write is one whole record, which keeps the reader at a record boundary.
    const int fd = open(box_.Path(kMousePath).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    HvxhidRecord junk{};
    junk.command = HVXHID_CMD_KEYBOARD;
    ASSERT_EQ(write(fd, &junk, sizeof junk), static_cast<ssize_t>(sizeof junk));
    junk.command = 77;
    ASSERT_EQ(write(fd, &junk, sizeof junk), static_cast<ssize_t>(sizeof junk));
    close(fd);
    // Two lines are expected, one for the keyboard command and one for 77.
    EXPECT_TRUE(server_->WaitForLog("(EE) mouse: Received unknown event\n", 2)) << server_->Log();
    // Opens the endpoint anew after the first writer has closed it, so reading must survive that
    // as well.
    Send({{7, 8, 0, 0}});
    EXPECT_TRUE(WaitForPointer("7 8"));
}

TEST_F(MouseDriver, SigtermEndsTheServerCleanly) {
    StartServer();
    // The pointer has to move first, so that the shutdown is tested with a device that has handled
    // a record.
    Send({{100, 50, 0, 0}});
    ASSERT_TRUE(WaitForPointer("100 50"));
    EXPECT_EQ(server_->Terminate(), 0);
    const std::string output = server_->Log() + server_->process().Stderr();
    EXPECT_NE(output.find("Server terminated successfully (0)"), std::string::npos) << output;
    // Texts the C library or the server would print on heap damage or a crash during shutdown,
    // looked for in both the log and stderr.
    for (const char* allocator_error : {"free()", "double free", "corrupted", "malloc", "Segmentation"}) {
        EXPECT_EQ(output.find(allocator_error), std::string::npos) << allocator_error << "\n" << output;
    }
}

TEST_F(MouseDriver, SessionOtherThanDigitsFailsTheDevice) {
    hvtest::XorgServer server(box_, {mouse_device("../42")});
    // The server still becomes ready: a bad session fails the device alone, and no endpoint may
    // appear in /run.
    ASSERT_TRUE(server.WaitReady()) << server.Log();
    EXPECT_NE(server.Log().find("(EE) mouse: option HalvermootSession must be a station number"), std::string::npos)
        << server.Log();
    for (const auto& entry : std::filesystem::directory_iterator(box_.Path("/run"))) {
        EXPECT_EQ(entry.path().filename().string().find("hvxh"), std::string::npos) << entry.path();
    }
}

TEST_F(MouseDriver, EndpointThatCannotBeMadeStopsTheServer) {
    // A file below the endpoint's path makes that path a directory with content, so the FIFO
    // cannot be created there.
    ASSERT_TRUE(box_.WriteFile(std::string(kMousePath) + "/occupied", ""));
    hvtest::XorgServer server(box_, {mouse_device("42")});
    // Waits for the process to end, not for readiness, because here the failure must stop the
    // server with a nonzero status.
    const std::optional<int> status = server.process().Wait(30s);
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    EXPECT_NE(server.Log().find("Failed to create hvxhid mouse endpoint (42)"), std::string::npos) << server.Log();
}

}  // namespace
