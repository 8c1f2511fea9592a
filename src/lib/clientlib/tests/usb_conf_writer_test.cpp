// Whole saves of usb.conf: one locked replacement, never a window in which a
// reader finds the file missing or short.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "clientlib/usb_conf.h"
#include "config/file_lock.h"
#include "temp_dir.h"

namespace {

const std::string kBus = "/sys/bus/usb/devices/";

class UsbConfSave : public ::testing::Test {
protected:
    UsbConfSave() {
        files_.root = dir_.Path();
        files_.conf = dir_.File("usb.conf");
        std::filesystem::create_directories(dir_.Path() + kBus + "usb2");
        write_text(dir_.Path() + kBus + "usb2/serial", "0000:00:1d.7\n");
    }
    TempDir dir_;
    UsbConfFiles files_;
};

TEST_F(UsbConfSave, ReplacesTheFileWhole) {
    write_text(files_.conf, kBus + "usb2/2-9 5 old\n");
    UsbConfWriter writer(files_);
    EXPECT_TRUE(writer.Add("/sys/devices/pci0000:00/0000:00:1d.0/usb2/2-1", -3));
    EXPECT_TRUE(writer.Add(kBus + "usb1/1-2", 17));
    EXPECT_FALSE(writer.Add(kBus + "usb2/2-1", 5));                            // already in this save
    EXPECT_FALSE(writer.Add(kBus + "usb2/2-3 4 x\n" + kBus + "usb2/2-4", 4));  // would make two lines
    EXPECT_FALSE(writer.Add("", 4));
    ASSERT_TRUE(writer.Commit());
    EXPECT_EQ(read_text(files_.conf), kBus + "usb2/2-1 -3 0000:00:1d.7\n" + kBus + "usb1/1-2 17 no_serial\n");
    struct stat info {};
    ASSERT_EQ(stat(files_.conf.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(usb_conf_lookup(kBus + "usb2/2-9", files_), 0);
}

TEST_F(UsbConfSave, SaveWithoutAssignedNodeRemovesTheFile) {
    write_text(files_.conf, kBus + "usb2/2-9 5 old\n");
    EXPECT_TRUE(UsbConfWriter(files_).Commit());
    EXPECT_FALSE(std::filesystem::exists(files_.conf));
    EXPECT_TRUE(UsbConfWriter(files_).Commit());  // nothing to remove is no failure
}

TEST_F(UsbConfSave, WaitsForAnotherWritersLock) {
    ConfigFileLock held(files_.conf);
    ASSERT_TRUE(held.Held());
    // Each writer takes the lock; while another holds it nothing is written.
    const pid_t child = fork();
    if (child == 0) {
        UsbConfWriter writer(files_);
        writer.Add(kBus + "usb2/2-1", 5);
        const bool committed = writer.Commit();
        const bool appended = usb_conf_append(kBus + "usb2/2-2", 5, files_);
        const bool removed = usb_conf_remove(files_) == 0;
        _exit(committed || appended || removed ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(std::filesystem::exists(files_.conf));
}

// One reader looks up while another thread saves again and again; each save
// holds the same lines in a changing order, so every lookup must find both.
TEST_F(UsbConfSave, ReadersNeverSeeAPartialSave) {
    const std::string first = kBus + "usb2/2-1";
    const std::string second = kBus + "usb2/2-2";
    auto save = [&](bool swapped) {
        UsbConfWriter writer(files_);
        writer.Add(swapped ? second : first, swapped ? 6 : 5);
        writer.Add(swapped ? first : second, swapped ? 5 : 6);
        return writer.Commit();
    };
    ASSERT_TRUE(save(false));
    std::atomic<bool> saves_failed{false};
    std::thread saver([&] {
        for (int i = 0; i < 1000; ++i) {
            if (!save(i % 2 == 1)) saves_failed = true;
        }
    });
    int misses = 0;
    for (int i = 0; i < 10000; ++i) {
        if (usb_conf_lookup(first, files_) != 5 || usb_conf_lookup(second, files_) != 6) ++misses;
    }
    saver.join();
    EXPECT_FALSE(saves_failed);
    EXPECT_EQ(misses, 0);
}

}  // namespace
