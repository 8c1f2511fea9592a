// The driver in a real X.Org server inside a sandbox: records written into
// the session's keyboard endpoint reach a focused X client as key events,
// LED changes come back on the h endpoint, and the server ends cleanly.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "hvxhid.h"
#include "xorg_server.h"

namespace {

using namespace std::chrono_literals;

// Written out here, not taken from the library, so a wrong path fails. The
// driver opens "/var/run/hvxh42k.sock"; the test reaches it from outside the
// sandbox through "/run", as "/var/run" is an absolute link that would lead
// to the host's own "/run".
constexpr const char* kKeyboardPath = "/run/hvxh42k.sock";
constexpr const char* kHidPath = "/run/hvxh42h.sock";
constexpr const char* kLedLine = "Cannot send KBD control command for LEDs";
constexpr uint32_t kCapsLockLed = 1;  // the default XKB indicator map's first LED
constexpr uint32_t kNumLockLed = 2;

hvtest::XorgInputDevice keyboard_device(std::optional<std::string> session) {
    hvtest::XorgInputDevice device{"keyboard", "hvuhk", {}};
    if (session) device.options.push_back({"HalvermootSession", *session});
    return device;
}

class KeyboardDriver : public ::testing::Test {
protected:
    void StartServer(std::optional<std::string> session = "42") {
        server_.emplace(box_, std::vector{keyboard_device(session)});
        ASSERT_TRUE(server_->WaitReady()) << server_->Log() << server_->process().Stderr();
    }

    void StartProbe() {
        probe_.emplace(box_, server_->Display());
        ASSERT_TRUE(probe_->WaitReady()) << probe_->Output();
    }

    // Writes one keyboard record into the session's endpoint, as the link does.
    void SendKeys(const std::vector<uint8_t>& bytes) {
        HvxhidEndpoint endpoint{};
        endpoint.descriptor = open(box_.Path(kKeyboardPath).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(endpoint.descriptor, 0) << strerror(errno);
        HvxhidRecord record{};
        record.command = HVXHID_CMD_KEYBOARD;
        record.u.keyboard.count = static_cast<uint32_t>(bytes.size());
        std::memcpy(record.u.keyboard.scancodes, bytes.data(), bytes.size());
        char error[HVXHID_ERROR_SIZE] = "";
        EXPECT_TRUE(hvxhid_send_keyboard_event(&endpoint, &record, error)) << error;
        close(endpoint.descriptor);
    }

    // Presses and releases a key and waits until the probe saw both.
    void Stroke(uint8_t make, int x_keycode, size_t times) {
        SendKeys({make, 0xF0, make});
        ASSERT_TRUE(probe_->WaitForLine("KeyRelease " + std::to_string(x_keycode), times)) << probe_->Output();
    }

    // Makes the h endpoint with the link's own call, inside the sandbox.
    void CreateHidEndpoint() {
        const pid_t child = box_.Fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            HvxhidEndpoint endpoint{};
            char error[HVXHID_ERROR_SIZE];
            _exit(hvxhid_create_hidctl_read_endpoint("42", &endpoint, error) ? 0 : 1);
        }
        int status = -1;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // The link's side of the h endpoint: open for reading, without blocking.
    // Programs spawned after this hold it too until they end (their waiting
    // parent does not exec): open it once the server and the probe run.
    int OpenHidReader() { return open(box_.Path(kHidPath).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

    // Records that arrive within `wait`, read as the link reads them.
    std::vector<HvxhidRecord> ReadHidRecords(int fd, std::chrono::milliseconds wait) {
        std::vector<HvxhidRecord> records;
        HvxhidEndpoint endpoint{};
        endpoint.descriptor = fd;
        pollfd ready{fd, POLLIN, 0};
        while (poll(&ready, 1, static_cast<int>(wait.count())) > 0) {
            HvxhidRecord record;
            int command = 0;
            char error[HVXHID_ERROR_SIZE];
            if (!hvxhid_receive_event(&endpoint, &command, &record, error)) break;
            records.push_back(record);
            wait = 200ms;
        }
        return records;
    }

    hvtest::Sandbox box_;
    std::optional<hvtest::XorgServer> server_;
    std::optional<hvtest::KeyProbe> probe_;
};

TEST_F(KeyboardDriver, LoadsWithTheSdkAbiAndLogsTheKeyMap) {
    StartServer();
    const std::string log = server_->Log();
    EXPECT_NE(log.find("Module hvuhk: vendor=\"Halvermoot Inc.\""), std::string::npos) << log;
    EXPECT_NE(log.find("ABI class: X.Org XInput driver, version " HV_XINPUT_ABI "\n"), std::string::npos) << log;
    EXPECT_EQ(hvtest::count_of(log, " scancode="), 106u);
    EXPECT_NE(log.find(" scancode=1c\tkeycode=1e\n"), std::string::npos);
    EXPECT_NE(log.find(" scancode=ffffff83\tkeycode=41\n"), std::string::npos);
    EXPECT_NE(log.find(" scancode=e075\tkeycode=67\n"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(stat(box_.Path(kKeyboardPath).c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(KeyboardDriver, RecordsReachTheFocusedClient) {
    StartServer();
    StartProbe();
    SendKeys({0x1C, 0xF0, 0x1C});
    ASSERT_TRUE(probe_->WaitForLine("KeyRelease 38")) << probe_->Output();
    // The extended prefix at the end of one record applies to the next.
    SendKeys({0xE0});
    SendKeys({0x75, 0xE0, 0xF0, 0x75});
    ASSERT_TRUE(probe_->WaitForLine("KeyRelease 111")) << probe_->Output();
    // Pause posts nothing: a Num Lock press would show up below.
    SendKeys({0xE1, 0x14, 0x77, 0xE1, 0xF0, 0x14, 0xF0, 0x77});
    Stroke(0x1C, 38, 2);
    EXPECT_EQ(probe_->Output(),
              "ready\nKeyPress 38\nKeyRelease 38\nKeyPress 111\nKeyRelease 111\nKeyPress 38\nKeyRelease 38\n");
}

TEST_F(KeyboardDriver, UnknownRecordIsLoggedAndReadingGoesOn) {
    StartServer();
    StartProbe();
    HvxhidEndpoint endpoint{};
    endpoint.descriptor = open(box_.Path(kKeyboardPath).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(endpoint.descriptor, 0);
    HvxhidRecord mouse{};
    mouse.command = HVXHID_CMD_MOUSE;
    char error[HVXHID_ERROR_SIZE];
    ASSERT_TRUE(hvxhid_send_mouse_event(&endpoint, &mouse, error)) << error;
    HvxhidRecord junk{};
    junk.command = 77;
    ASSERT_EQ(write(endpoint.descriptor, &junk, sizeof junk), static_cast<ssize_t>(sizeof junk));
    close(endpoint.descriptor);
    EXPECT_TRUE(server_->WaitForLog("(EE) keyboard: Received unknown event\n", 2)) << server_->Log();
    Stroke(0x1C, 38, 1);
}

TEST_F(KeyboardDriver, CapsLockSendsOneLedRecordPerChange) {
    StartServer();
    StartProbe();
    CreateHidEndpoint();
    const int reader = OpenHidReader();
    ASSERT_GE(reader, 0) << strerror(errno);

    Stroke(0x58, 66, 1);
    std::vector<HvxhidRecord> records = ReadHidRecords(reader, 20s);
    ASSERT_EQ(records.size(), 1u);
    // Calls before the link made its FIFO were logged; none from here on.
    const size_t lines_before = hvtest::count_of(server_->Log(), kLedLine);
    HvxhidRecord expected{};
    expected.command = 1;
    expected.u.hidctl.following = 28;
    expected.u.hidctl.kind = 1;
    expected.u.hidctl.led_state = kCapsLockLed;
    EXPECT_EQ(std::memcmp(&records[0], &expected, sizeof expected), 0) << records[0].u.hidctl.led_state;

    // The same mask again: the driver is called, nothing is written. The next
    // change shows that nothing came in between.
    ASSERT_TRUE(hvtest::change_bell_percent(box_, server_->Display(), 30));
    Stroke(0x77, 77, 1);
    records = ReadHidRecords(reader, 20s);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].u.hidctl.led_state, kCapsLockLed | kNumLockLed);
    EXPECT_EQ(hvtest::count_of(server_->Log(), kLedLine), lines_before);
    close(reader);
}

// The link goes away and a new one makes the h endpoint anew: the change
// that found no reader is logged, and the next change reaches the new FIFO.
TEST_F(KeyboardDriver, LedChangeAfterTheReaderWentAwayReachesTheNextReader) {
    StartServer();
    StartProbe();
    CreateHidEndpoint();
    int reader = OpenHidReader();
    ASSERT_GE(reader, 0) << strerror(errno);
    Stroke(0x58, 66, 1);
    ASSERT_EQ(ReadHidRecords(reader, 20s).size(), 1u);
    close(reader);

    Stroke(0x77, 77, 1);
    ASSERT_TRUE(server_->WaitForLog(kLedLine)) << server_->Log();
    EXPECT_TRUE(server_->Running());

    // A new link makes the FIFO anew.
    CreateHidEndpoint();
    reader = OpenHidReader();
    ASSERT_GE(reader, 0) << strerror(errno);
    Stroke(0x58, 66, 2);
    const std::vector<HvxhidRecord> records = ReadHidRecords(reader, 20s);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].u.hidctl.led_state, kNumLockLed);
    close(reader);
}

// Without a reader every keyboard control call tries the endpoint again
// and logs one line, a change of the LEDs or not; key strokes that change
// no control try nothing.
TEST_F(KeyboardDriver, WithoutLedReaderEveryControlCallIsLoggedAndTheServerRuns) {
    StartServer();
    StartProbe();
    Stroke(0x58, 66, 1);
    ASSERT_TRUE(server_->WaitForLog(kLedLine)) << server_->Log();
    const size_t after_caps_lock = hvtest::count_of(server_->Log(), kLedLine);
    ASSERT_TRUE(hvtest::change_bell_percent(box_, server_->Display(), 30));
    ASSERT_TRUE(server_->WaitForLog(kLedLine, after_caps_lock + 1)) << server_->Log();
    const size_t after_bell = hvtest::count_of(server_->Log(), kLedLine);
    Stroke(0x1C, 38, 1);
    EXPECT_EQ(hvtest::count_of(server_->Log(), kLedLine), after_bell) << server_->Log();
    EXPECT_TRUE(server_->Running());
}

// An LED change that found no reader reaches the link at the next keyboard
// control call once its FIFO is there, though the LEDs did not change again.
TEST_F(KeyboardDriver, LedStateMissedByTheLinkReachesItAtTheNextControlCall) {
    StartServer();
    StartProbe();
    Stroke(0x58, 66, 1);
    ASSERT_TRUE(server_->WaitForLog(kLedLine)) << server_->Log();

    CreateHidEndpoint();
    const int reader = OpenHidReader();
    ASSERT_GE(reader, 0) << strerror(errno);
    ASSERT_TRUE(hvtest::change_bell_percent(box_, server_->Display(), 30));
    const std::vector<HvxhidRecord> records = ReadHidRecords(reader, 20s);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].u.hidctl.led_state, kCapsLockLed);
    close(reader);
}

TEST_F(KeyboardDriver, SigtermEndsTheServerCleanly) {
    StartServer();
    StartProbe();
    Stroke(0x1C, 38, 1);
    EXPECT_EQ(server_->Terminate(), 0);
    const std::string output = server_->Log() + server_->process().Stderr();
    EXPECT_NE(output.find("Server terminated successfully (0)"), std::string::npos) << output;
    for (const char* allocator_error : {"free()", "double free", "corrupted", "malloc", "Segmentation"}) {
        EXPECT_EQ(output.find(allocator_error), std::string::npos) << allocator_error << "\n" << output;
    }
}

// The session text names paths that root removes and makes anew.
TEST_F(KeyboardDriver, SessionOtherThanDigitsFailsTheDevice) {
    for (const std::optional<std::string>& session : {std::optional<std::string>{}, {""}, {"4x2"}, {"../42"}}) {
        hvtest::Sandbox box;
        hvtest::XorgServer server(box, {keyboard_device(session)});
        ASSERT_TRUE(server.WaitReady()) << server.Log();
        const std::string log = server.Log();
        EXPECT_NE(log.find("(EE) keyboard: option HalvermootSession must be a station number"), std::string::npos)
            << log;
        for (const auto& entry : std::filesystem::directory_iterator(box.Path("/run"))) {
            EXPECT_EQ(entry.path().filename().string().find("hvxh"), std::string::npos) << entry.path();
        }
    }
}

TEST_F(KeyboardDriver, EndpointThatCannotBeMadeStopsTheServer) {
    ASSERT_TRUE(box_.WriteFile(std::string(kKeyboardPath) + "/occupied", ""));
    hvtest::XorgServer server(box_, {keyboard_device("42")});
    const std::optional<int> status = server.process().Wait(30s);
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    EXPECT_NE(server.Log().find("Failed to create hvxhid keyboard endpoint (42)"), std::string::npos) << server.Log();
}

}  // namespace
