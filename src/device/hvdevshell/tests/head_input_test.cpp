// A head's input devices on FIFOs and plain files in a temp folder: which
// nodes a head keeps, what a read yields, and the rescan after the device
// list changed.
#include "head_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "temp_dir.h"

namespace hvdevshell {
namespace {

using namespace std::chrono_literals;

class HeadInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        paths_.dev = dir_.File("dev/");
        paths_.sys_input = dir_.File("sys");
        paths_.input_list = dir_.File("devices");
        std::filesystem::create_directories(paths_.dev);
        ASSERT_EQ(mkfifo(paths_.input_list.c_str(), 0600), 0);
        list_writer_ = open(paths_.input_list.c_str(), O_RDWR);
        ASSERT_GE(list_writer_, 0);
        for (int n = 0; n < 5; ++n) ASSERT_EQ(mkfifo(Node(n).c_str(), 0600), 0);
        timings_.poll = 100ms;
        timings_.rescan_after = 300ms;
    }
    void TearDown() override { close(list_writer_); }

    std::string Node(int n) const { return paths_.dev + "event" + std::to_string(n); }

    void Describe(int n, const std::string& uniq, const std::string& phys) const {
        const std::string device = paths_.sys_input + "/event" + std::to_string(n) + "/device/";
        std::filesystem::create_directories(device);
        write_text(device + "uniq", uniq);
        write_text(device + "phys", phys);
    }

    // Writes a press of `code` as the second record of one write.
    void Press(int n, uint16_t code) const {
        input_event records[2] = {};
        records[1].type = EV_KEY;
        records[1].code = code;
        records[1].value = 1;
        const int fd = open(Node(n).c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, records, sizeof records), ssize_t(sizeof records));
        close(fd);
    }

    // Reads turns until one has a key, for at most `turns` turns.
    int KeyWithin(HeadInput& input, int turns) {
        for (int i = 0; i < turns; ++i)
            if (const int key = input.Read().input.key) return key;
        return 0;
    }

    TempDir dir_;
    ShellPaths paths_;
    ShellTimings timings_;
    int list_writer_ = -1;
};

TEST_F(HeadInputTest, KeepsOnlyItsOwnDevices) {
    Describe(0, "tovanehid2", "");                      // head 1
    Describe(1, "", "usb-spear-ehci.0-1.2");            // head 1
    Describe(2, "tovanehid0", "usb-spear-ehci.0-1.2");  // head 0: uniq wins
    Describe(3, "", "");
    HeadInput head1(1, paths_, timings_);
    ASSERT_TRUE(head1.OpenList());
    head1.Scan();
    ASSERT_TRUE(head1.HasDevices());

    Press(2, 30);
    Press(3, 31);
    const HeadInput::Turn other = head1.Read();
    EXPECT_FALSE(other.activity);
    EXPECT_EQ(other.input.key, 0);

    Press(0, 30);
    EXPECT_EQ(KeyWithin(head1, 3), 30);
    Press(1, BTN_LEFT);
    const HeadInput::Turn click = head1.Read();
    EXPECT_TRUE(click.activity);
    EXPECT_TRUE(click.input.pressed);
    EXPECT_EQ(click.input.key, 0);
    Press(1, KEY_F5);
    EXPECT_EQ(KeyWithin(head1, 3), KEY_F5);

    head1.Release();
    EXPECT_FALSE(head1.HasDevices());
}

// A change of the device list is followed, some two seconds later, by one
// rescan that picks up the new keyboard.
TEST_F(HeadInputTest, ChangedDeviceListRescansAfterTheDelay) {
    HeadInput head0(0, paths_, timings_);
    ASSERT_TRUE(head0.OpenList());
    head0.Scan();
    EXPECT_FALSE(head0.HasDevices());

    Describe(4, "tovanehid1", "");
    ASSERT_EQ(write(list_writer_, "I: Bus=0003\n", 12), 12);
    const auto changed = std::chrono::steady_clock::now();
    EXPECT_TRUE(head0.Read().activity);
    EXPECT_FALSE(head0.HasDevices()) << "no rescan before the delay";
    while (std::chrono::steady_clock::now() - changed < 400ms) head0.Read();
    ASSERT_TRUE(head0.HasDevices());
    Press(4, KEY_ESC);
    EXPECT_EQ(KeyWithin(head0, 3), KEY_ESC);
    // The list was read to its end: it no longer counts as activity.
    EXPECT_FALSE(head0.Read().activity);
}

TEST_F(HeadInputTest, MissingDeviceListIsReported) {
    paths_.input_list = dir_.File("no-such-list");
    HeadInput head(2, paths_, timings_);
    EXPECT_FALSE(head.OpenList());
    EXPECT_FALSE(head.Read().activity);  // polls its devices all the same
}

}  // namespace
}  // namespace hvdevshell
