// The plug-in loader over a folder of real shared objects: the test
// plug-ins and the edge-case builds of loader_case_plugin.cpp.
#include "plugin_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "build_tree.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

class PluginLoaderTest : public ::testing::Test {
protected:
    // The members are initialised before this body runs, so folder_ already holds its path.
    PluginLoaderTest() { fs::create_directory(folder_); }

    // Copies a built plug-in into the folder as `name`.
    void Add(const std::string& built, const std::string& name) { fs::copy_file(built, folder_ + "/" + name); }

    // A slot counts as filled when its cap pointer is set; the result is in ascending slot order.
    std::vector<int> PresentSlots() const {
        std::vector<int> present;
        for (int slot = 0; slot < kSlotCount; ++slot) {
            if (slots_[slot].cap) present.push_back(slot);
        }
        return present;
    }

    wyx::PluginLoadReport Load(bool usb_enabled = true) {
        return wyx::load_managers(log_, folder_, usb_enabled, slots_);
    }

    TempDir dir_;
    // Built from dir_, so it must stay declared after it.
    const std::string folder_ = dir_.File("plugins");
    wyx::DeviceLog log_{1};
    // The table lasts for the whole test, so a second Load works on what the first one left there.
    slot_manager slots_[kSlotCount] = {};
};

TEST_F(PluginLoaderTest, NoFolderLeavesEverySlotEmpty) {
    fs::remove(folder_);
    const auto report = Load();
    EXPECT_EQ(report.result, 0);
    EXPECT_TRUE(PresentSlots().empty());
}

// Four bad entries lie beside two good ones: a slot 7 build, one without the sass entry point, a
// link to nothing and a text file. None may stop the load or change its result of 0, and just
// slots 0 and 1 end up filled.
TEST_F(PluginLoaderTest, OneBrokenPluginLeavesTheOthersLoaded) {
    Add(hvtest::BuildTreePath(WYX_AUDIO_PLUGIN), "audio.so");
    Add(hvtest::BuildTreePath(WYX_VIDEO_PLUGIN), "video.so");
    Add(hvtest::BuildTreePath(WYX_CASE_SLOT7), "slot7.so");
    Add(hvtest::BuildTreePath(WYX_CASE_NO_SASS), "no_sass.so");
    fs::create_symlink(folder_ + "/missing.so", folder_ + "/dangling.so");
    std::ofstream(folder_ + "/garbage.so") << "not a shared object";

    const auto report = Load();
    EXPECT_EQ(report.result, 0);
    EXPECT_EQ(PresentSlots(), (std::vector<int>{0, 1}));
    EXPECT_EQ(report.registered.size(), 2u);
    EXPECT_NE(slots_[0].sass, nullptr);
    EXPECT_NE(slots_[1].dispatch, nullptr);
}

TEST_F(PluginLoaderTest, ALinkAndItsTargetLoadOnce) {
    Add(hvtest::BuildTreePath(WYX_AUDIO_PLUGIN), "audio.so");
    fs::create_symlink("audio.so", folder_ + "/link.so");
    const auto report = Load();
    ASSERT_EQ(report.registered.size(), 1u);
    // The loader reports the resolved path, so the link and the file count as one plug-in
    // whichever name is met first.
    EXPECT_EQ(report.registered[0], fs::canonical(folder_ + "/audio.so").string());
}

TEST_F(PluginLoaderTest, UsbPluginsLoadOnlyWithUsb) {
    Add(hvtest::BuildTreePath(WYX_CASE_USB), "usb.so");
    Add(hvtest::BuildTreePath(WYX_CASE_USB), "hts_usb.so.so");
    // The comma operator runs Load fully before PresentSlots reads the table. The first call must
    // leave it empty, or the second result would prove nothing.
    EXPECT_EQ((Load(false), PresentSlots()), std::vector<int>{});
    EXPECT_EQ((Load(true), PresentSlots()), std::vector<int>{4});
}

TEST_F(PluginLoaderTest, OnlyTheFirstTwentyPathsCount) {
    // Two-digit numbers from 10 keep name order and number order the same, and "a" sorts before
    // "b". The 20 audio copies therefore use up the limit, and slot 1 stays empty because no video
    // copy is reached.
    for (int i = 0; i < 20; ++i) Add(hvtest::BuildTreePath(WYX_AUDIO_PLUGIN), "a" + std::to_string(10 + i) + ".so");
    for (int i = 0; i < 5; ++i) Add(hvtest::BuildTreePath(WYX_VIDEO_PLUGIN), "b" + std::to_string(10 + i) + ".so");
    const auto report = Load();
    EXPECT_EQ(report.registered.size(), 20u);
    EXPECT_EQ(PresentSlots(), std::vector<int>{0});
}

TEST_F(PluginLoaderTest, TheLaterPluginTakesASharedSlot) {
    Add(hvtest::BuildTreePath(WYX_AUDIO_PLUGIN), "a_audio.so");
    Add(hvtest::BuildTreePath(WYX_CASE_SECOND_AUDIO), "b_audio.so");
    Load();
    ASSERT_NE(slots_[0].cap, nullptr);
    // Both plug-ins name slot 0; the first version word tells which one holds it, and 7 belongs to
    // the one whose name sorts later.
    EXPECT_EQ(slots_[0].cap->version_first, 7u);
}

TEST(PluginPath, OnlyPlainNamesInsideTheFolder) {
    const struct {
        const char* name;
        bool accepted;
    } cases[] = {
        {"video.so", true},
        {"../video.so", false},
        {"/usr/lib/video.so", false},
        {"sub/video.so", false},
        {"..", false},
        {".", false},
        {"", false},
    };
    // A refused name gives no path at all, not a shortened one. Names with a slash, both dot names
    // and the empty name are refused.
    for (const auto& c : cases) {
        const auto path = wyx::plugin_path("/opt/wyx/plugins", c.name);
        EXPECT_EQ(path.has_value(), c.accepted) << c.name;
        if (path) {
            EXPECT_EQ(*path, std::string("/opt/wyx/plugins/") + c.name);
        }
    }
}

}  // namespace
