// Saving never loses the previous file: a full file system and a kill in
// the middle of a save, on the real data folder inside a private mount
// namespace.
#include "child_process.h"
#include "clientlib/qt/data_path.h"
#include "clientlib/qt/xml_store.h"
#include "private_folders.h"
#include "sample_record.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

namespace {

bool save_list(const SampleList& list, const QString& path) {
    CXmlStore store;
    store.WriteChild("DeviceList", list);
    return store.Save(path);
}

class XmlStoreDurabilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string failed = enter_private_folders({"/var"});
        ASSERT_EQ(failed, "") << "a private mount namespace is needed";
        ASSERT_EQ(mkdir("/var/opt", 0755), 0);
        path_ = make_data_path(L"Devices.xml");
    }

    QString path_;
};

TEST_F(XmlStoreDurabilityTest, FullFileSystemFailsTheSaveAndKeepsThePreviousFile) {
    ASSERT_EQ(mkdir("/var/opt/halvermoot", 0700), 0);
    ASSERT_EQ(mount("tmpfs", "/var/opt/halvermoot", "tmpfs", MS_NOSUID | MS_NODEV, "size=16k,mode=0700"), 0);
    ASSERT_TRUE(save_list(sample_device_list(3), path_));
    const std::string file = path_.toStdString();
    const std::string before = read_text(file);

    EXPECT_FALSE(save_list(sample_device_list(400), path_));
    EXPECT_EQ(read_text(file), before);
    // No half-written temporary file is left to fill the folder.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/var/opt/halvermoot")) {
        ++entries;
        EXPECT_EQ(entry.path().filename(), "Devices.xml");
    }
    EXPECT_EQ(entries, 1);
}

TEST_F(XmlStoreDurabilityTest, KilledSaveLeavesTheOldOrTheNewDocument) {
    const SampleList first = sample_device_list(300);
    const SampleList second = sample_device_list(301);
    ASSERT_TRUE(save_list(first, path_));
    std::mt19937 random(42);
    for (int round = 0; round < 25; ++round) {
        const pid_t saver = fork();
        ASSERT_GE(saver, 0);
        if (saver == 0) {
            for (;;) {
                save_list(second, path_);
                save_list(first, path_);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
        kill(saver, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(saver, &status, 0), saver);

        CXmlStore store;
        ASSERT_TRUE(store.Load(path_)) << "round " << round;
        SampleList read;
        store.ReadChild("DeviceList", read);
        EXPECT_TRUE(read.items == first.items || read.items == second.items) << "round " << round;
    }
}

}  // namespace
