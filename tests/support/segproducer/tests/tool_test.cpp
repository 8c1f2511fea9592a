// The command-line producer against a real segment.
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "build_tree.h"
#include "segproducer/ipc_namespace.h"
#include "segproducer/segment_producer.h"
#include "segproducer/station_device.h"

namespace {

constexpr uint32_t kKey = 0x77;

// Returns the exit status, or -1 when the tool could not be started or did not exit normally; -1
// cannot clash with a real status, which is 0..255.
int RunTool(std::vector<std::string> args) {
    args.insert(args.begin(), hvtest::BuildTreePath(HV_SEGPRODUCER_PATH));
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which must stay unchanged until the spawn.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

class ToolTest : public IpcNamespaceTest {};

TEST_F(ToolTest, DrawsIntoTheStationSegment) {
    VirtualDevice* dev = BuildStationDevice(kKeldLayout, kKey, 800, 600, 24);
    ASSERT_EQ(vdev_commit(dev), 0);
    const std::string key = std::to_string(kKey);
    // Each run is a process of its own, so only the segment carries state from one to the next.
    EXPECT_EQ(RunTool({key, "fill", "10", "20", "30", "40", "0x336699"}), 0);
    EXPECT_EQ(RunTool({key, "mode", "640", "480", "16"}), 0);
    EXPECT_EQ(RunTool({key, "cursor", "5", "6"}), 0);

    SegmentProducer reader;
    ASSERT_TRUE(reader.Attach(kKey)) << reader.Error();
    EXPECT_EQ(reader.Width(), 640u);
    // Only the fill counts as a change; the mode and cursor runs add nothing.
    EXPECT_EQ(reader.Record()->change_counter, 1u);
    EXPECT_EQ(reader.Record()->cursor_x, 5);
    EXPECT_NE(reader.Record()->cursor_events & VDEV_CURSOR_SHOWN_MASK, 0u);
    const uint8_t* frame = static_cast<uint8_t*>(reader.Base()) + reader.Record()->fb_offset * 4;
    // The fill ran before the mode change, so its pixel is found with the pitch of 800 at 24 bits.
    const size_t at = 20 * vdev_frame_pitch(800, 24) + 10 * 3;
    EXPECT_EQ(frame[at], 0x99);
    EXPECT_EQ(frame[at + 2], 0x33);

    // Status 1 is a request that failed, 2 is a malformed command line.
    EXPECT_EQ(RunTool({key, "mode", "9999", "9999", "24"}), 1);
    EXPECT_EQ(RunTool({key, "fill", "1", "2"}), 2);
    EXPECT_EQ(RunTool({key, "fill", "a", "2", "3", "4", "5"}), 2);
    EXPECT_EQ(RunTool({std::to_string(kKey + 1), "pattern", "1"}), 1);
    vdev_free(dev);
}

}  // namespace
