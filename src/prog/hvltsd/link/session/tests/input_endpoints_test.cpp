// The link's input endpoints against the drivers' side of the endpoint
// library, in a private "/var/run".
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "link/common/link_state.h"
#include "link/framing/slot_io.h"
#include "link/session/input_endpoints.h"
#include "linkwire/input_messages.h"
#include "private_folders.h"

namespace {

using namespace std::chrono_literals;

// Station number as text for the driver-side calls. The tests give InputEndpoints the same number
// as the integer 4936, and both sides have to agree or they would never meet on the same files.
constexpr const char* kId = "4936";

// Polls at 10 ms intervals, up to 3000 times, so a condition that never holds costs at least 30
// seconds before the result is false. The condition is tested before the first sleep, so one that
// already holds returns at once.
bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 3000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

class InputEndpointsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(enter_private_folders({"/run"}), "");
        // The link process's stop handler stands for any: no restart, so a
        // waiting endpoint thread sees EINTR.
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigaction(SIGINT, &action, &old_);
    }
    // Runs after a failed assertion too, so any of the three endpoints may still be in its initial
    // state with descriptor -1 and an empty path. The old SIGINT action goes back last.
    void TearDown() override {
        hvxhid_close_endpoint(&keyboard_driver_);
        hvxhid_close_endpoint(&mouse_driver_);
        hvxhid_close_endpoint(&led_writer_);
        sigaction(SIGINT, &old_, nullptr);
    }

    // Reads one record from a driver's endpoint, waiting for it.
    bool ReadRecord(HvxhidEndpoint& endpoint, HvxhidRecord& record) {
        // Anything but a whole record, including the -1 of an empty non-blocking descriptor,
        // counts as "not yet" and is tried again. The tests set O_NONBLOCK first, since a blocking
        // read would hold the poll inside one call and defeat its time limit.
        return eventually([&] { return read(endpoint.descriptor, &record, sizeof record) == sizeof record; });
    }

    LinkState state_;
    // Built from state_, so it has to stay declared after it. The descriptor is -1 because these
    // tests look only at what reaches the driver endpoints.
    SlotLink link_{state_, -1, SlotTable{}, nullptr};
    HvxhidEndpoint keyboard_driver_{-1, ""};
    HvxhidEndpoint mouse_driver_{-1, ""};
    HvxhidEndpoint led_writer_{-1, ""};
    char error_[HVXHID_ERROR_SIZE] = "";
    struct sigaction old_ {};
};

TEST_F(InputEndpointsTest, MouseIsCentredAndWorksWithoutAKeyboardDriver) {
    InputEndpoints input(state_, 4936, 1280, 1024);
    input.Start();
    // Gives the threads time to be waiting before the driver's endpoint appears, the opposite
    // order to the keyboard test.
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(hvxhid_create_mouse_read_endpoint(kId, &mouse_driver_, error_)) << error_;
    ASSERT_TRUE(fcntl(mouse_driver_.descriptor, F_SETFL, O_NONBLOCK) == 0);

    HvxhidRecord record{};
    // Nothing has been delivered yet, so this record comes from the endpoint itself: half of 1280
    // by 1024 is 640, 512.
    ASSERT_TRUE(ReadRecord(mouse_driver_, record));
    EXPECT_EQ(record.command, HVXHID_CMD_MOUSE);
    EXPECT_EQ(record.u.mouse.x, 640);
    EXPECT_EQ(record.u.mouse.y, 512);
    // Read without polling, so the flag has to be up by the time the driver can see the first
    // record.
    ASSERT_EQ(state_.mouse_ready.load(), 1);

    const uint8_t scancodes[] = {0x1E};
    input.Deliver(link_, linkwire::KeyboardInputMessage(scancodes));  // dropped: no keyboard driver
    // A wheel delta of -240 is two notches of 120, hence wheel_steps -2 below, while button bit 0
    // arrives unchanged.
    input.Deliver(link_, linkwire::MouseInputMessage(linkwire::MouseButtonWord(1, -240), 10, 20));
    ASSERT_TRUE(ReadRecord(mouse_driver_, record));
    EXPECT_EQ(record.u.mouse.x, 10);
    EXPECT_EQ(record.u.mouse.buttons, 1);
    EXPECT_EQ(record.u.mouse.wheel_steps, -2);
    EXPECT_EQ(state_.keyboard_ready.load(), 0);
    input.Stop();  // ends the keyboard thread, still waiting
}

TEST_F(InputEndpointsTest, KeyboardRecordsGoOutAndLedRecordsComeBack) {
    // The driver was there first: the wait ends at once.
    ASSERT_TRUE(hvxhid_create_keyboard_read_endpoint(kId, &keyboard_driver_, error_)) << error_;
    ASSERT_TRUE(fcntl(keyboard_driver_.descriptor, F_SETFL, O_NONBLOCK) == 0);
    {
        // The block ends the life of input before the file checks below, which look at what is
        // left behind in the folder.
        InputEndpoints input(state_, 4936, 800, 600);
        input.Start();
        ASSERT_TRUE(eventually([&] { return state_.keyboard_ready.load() == 1; }));

        const uint8_t scancodes[] = {0x1E, 0x9E, 0x2A};
        input.Deliver(link_, linkwire::KeyboardInputMessage(scancodes));
        HvxhidRecord record{};
        ASSERT_TRUE(ReadRecord(keyboard_driver_, record));
        EXPECT_EQ(record.command, HVXHID_CMD_KEYBOARD);
        EXPECT_EQ(record.u.keyboard.count, 3u);
        EXPECT_EQ(std::memcmp(record.u.keyboard.scancodes, scancodes, 3), 0);

        std::array<uint8_t, HVXHID_HIDCTL_USED> led{};
        EXPECT_FALSE(input.ReadHidControl(led)) << "nothing written yet";
        ASSERT_TRUE(hvxhid_create_hid_event_endpoint(kId, &led_writer_, error_)) << error_;
        // The refused record must also be consumed: the hidctl record sent after it is the one the
        // next successful read returns.
        HvxhidRecord other{};
        other.command = HVXHID_CMD_MOUSE;
        ASSERT_TRUE(hvxhid_send_record(&led_writer_, &other, error_));
        EXPECT_FALSE(input.ReadHidControl(led)) << "another command is not relayed";

        HvxhidRecord change{};
        change.command = HVXHID_CMD_HIDCTL;
        change.u.hidctl = {HVXHID_HIDCTL_FOLLOWING, HVXHID_HIDCTL_LED, 0x5, {}};
        ASSERT_TRUE(hvxhid_send_record(&led_writer_, &change, error_));
        ASSERT_TRUE(input.ReadHidControl(led));
        // The relayed bytes are the leading part of the record as written, command included, so
        // the comparison starts at the record's first byte.
        EXPECT_EQ(std::memcmp(led.data(), &change, led.size()), 0);
        input.Stop();
    }
    struct stat st {};
    EXPECT_NE(lstat("/var/run/hvxh4936k.sock", &st), 0) << "the link removes the keyboard endpoint";
    EXPECT_EQ(lstat("/var/run/hvxh4936h.sock", &st), 0) << "the hid-control FIFO stays";
    // The last lstat call filled st, so these are the permission bits of the FIFO: read and write
    // for the owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The socket file is already gone, so the path is emptied before TearDown closes the endpoint.
    // The descriptor is left for that close.
    keyboard_driver_.path[0] = '\0';
}

}  // namespace
