// What the daemon's USB mounting reads while and after hvusbcheck rewrites
// usb.conf: the real mount manager's owner lookup, on the sandbox's files.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "clientlib/usb_settings.h"
#include "sample_usb_host.h"
#include "sandbox.h"
#include "temp_dir.h"
#include "usb/usb_mount_manager.h"

namespace {

using namespace hvtest;

constexpr const char* kConf = "/etc/halvermoot/usb.conf";
constexpr const char* kKorrelConf = "/etc/halvermoot/korrel.conf";
// A volume below the port that moved from bus 2 to bus 3, as udev names it.
constexpr const char* kVolumeToday = "/devices/pci0000:00/0000:00:1d.7/usb3/3-1/3-1.3/3-1.3:1.0/host6";
constexpr int kFillerLines = 40;

class UsbCheckDaemonTest : public ::testing::Test {
protected:
    void SetUp() override {
        add_sample_usb_host(tree_);
        SandboxOptions options;
        options.sys_tree = tree_.SysRoot();
        box_ = std::make_unique<Sandbox>(options);
        // Unassigned volumes go to everyone, so a lost line shows.
        ASSERT_TRUE(box_->WriteFile(kKorrelConf, "[usb]\ndefault=-3\n"));
        std::string text;
        for (int i = 1; i <= kFillerLines; ++i) {
            text += "/sys/bus/usb/devices/usb1/1-1/1-1." + std::to_string(i) + " 5 0000:00:1a.0\n";
        }
        // Last, so that a reader of a short file misses it.
        text += "/sys/bus/usb/devices/usb2/2-1 17 0000:00:1d.7\n";
        ASSERT_TRUE(box_->WriteFile(kConf, text));
    }

    int Rewrite() { return box_->Run({Binary("hvusbcheck")}).Wait(0ms).value_or(-1); }

    TempDir dir_;
    FakeUsbTree tree_{dir_.Path()};
    std::unique_ptr<Sandbox> box_;
};

TEST_F(UsbCheckDaemonTest, OwnerLookupFindsTheMovedPortAgain) {
    auto owner = [&] {
        Process p = box_->Run({Binary("hv-usb-mount-driver"), "owner", kVolumeToday});
        EXPECT_EQ(p.Wait(0ms), 0);
        return p.Stdout();
    };
    EXPECT_EQ(owner(), "owner -3\n");
    ASSERT_EQ(Rewrite(), 0);
    EXPECT_EQ(owner(), "owner 17\n");
}

// The daemon reads the file on every mount, with no lock: each read while
// the tool rewrites the file sees every line.
TEST_F(UsbCheckDaemonTest, ReaderNeverSeesAPartialFile) {
    ASSERT_EQ(Rewrite(), 0);
    UsbMountSettings settings;
    settings.usb_conf = box_->Path(kConf);
    settings.korrel_conf = box_->Path(kKorrelConf);
    settings.remote_hcd_sessions = dir_.File("no-remote-hcd");
    settings.assignment_file = dir_.File("no-assignments");
    settings.mount_program = settings.umount_program = dir_.File("no-such-program");
    settings.shared_media_base = dir_.File("media");
    UsbMountManager manager(settings);

    std::atomic<bool> writing = true;
    int reads = 0, short_reads = 0, wrong_owners = 0;
    std::thread reader([&] {
        // Bounded: the writer's 200 runs end it, or this count does.
        for (; writing && reads < 1'000'000; ++reads) {
            if (manager.FindOwnerSession(kVolumeToday) != 17) ++wrong_owners;
            if (read_usb_conf(settings.usb_conf).size() != kFillerLines + 1) ++short_reads;
        }
    });
    int failed_rewrites = 0;
    for (int i = 0; i < 200; ++i) failed_rewrites += Rewrite() != 0;
    writing = false;
    reader.join();

    EXPECT_EQ(failed_rewrites, 0);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(wrong_owners, 0) << "of " << reads << " reads";
    EXPECT_EQ(short_reads, 0) << "of " << reads << " reads";
}

}  // namespace
