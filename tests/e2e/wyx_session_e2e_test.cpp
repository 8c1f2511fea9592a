// The device's protocol client against the real daemons: wyx, on the fake
// device library, completes the handshake with hvltsd and gets a session.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <string>

#include "build_tree.h"
#include "daemon_start.h"
#include "dm_sandbox.h"
#include "kdrv/vdev.h"
#include "listed_sessions.h"
#include "png_picture.h"

namespace {

using namespace hvdm_test;

constexpr const char* kDeviceFile = "/var/tmp/wyx/device.ini";
constexpr const char* kFramePng = "/var/tmp/wyx/frame.png";
// Serial "12345" on head 0: station id 49380.
constexpr uint32_t kStationId = 49380;
constexpr uint32_t kStateStarted = 2;

class WyxSessionE2E : public DmSandboxTest {
protected:
    void SetUp() override {
        InstallModule(hvtest::BuildTreePath(HVDM_TEST_MODULE), "test");
        WriteFile("/etc/halvermoot/dm.conf", "module=test\n");
        WriteFile(kDeviceFile, "serial=12345\nuser=ann\ndomain=LAB\nhead_log=/var/tmp/wyx/heads\n");
        hvdm_ = StartDaemon();
        hvltsd_ = spawn_hvltsd(box_);
        ASSERT_TRUE(wait_for_hvltsd(box_)) << hvltsd_->Stderr();
    }

    Process StartWyx(std::vector<std::string> options) {
        options.insert(options.begin(), hvtest::BuildTreePath(WYX_PROGRAM));
        SpawnOptions spawn;
        spawn.env = {std::string("HV_FAKE_DEVLIB=") + kDeviceFile, std::string("HV_TEST_VIDEO_PNG=") + kFramePng};
        return box_.Spawn(options, spawn);
    }

    // Whether the daemon lists the station's session as started.
    bool SessionStarted() {
        for (const ListedSession& session : ListSessions(box_))
            if (session.station_id == kStationId && session.state == kStateStarted) return true;
        return false;
    }

    // Whether the frame the video plug-in wrote equals the station's
    // segment frame buffer (RGB565), pixel for pixel; checked by a child in
    // the sandbox, where the segment is. The reason of a difference goes to
    // `difference`.
    bool FrameEqualsSegment(std::string* difference) {
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0) return false;
        const pid_t child = box_.Fork();
        if (child == 0) {
            close(pipe_fds[0]);
            const std::string reason = SegmentDifference();
            if (!reason.empty() && write(pipe_fds[1], reason.data(), reason.size()) < 0) _exit(2);
            _exit(reason.empty() ? 0 : 1);
        }
        close(pipe_fds[1]);
        char text[256] = {};
        const ssize_t n = read(pipe_fds[0], text, sizeof text - 1);
        close(pipe_fds[0]);
        int status = -1;
        if (child > 0) waitpid(child, &status, 0);
        *difference = n > 0 ? std::string(text, size_t(n)) : "";
        return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    static std::string SegmentDifference() {
        PngPicture frame;
        if (!ReadPngPicture(kFramePng, &frame)) return "no frame";
        VirtualDevice* device = vdev_open(kStationId);
        void* base = device ? vdev_map(device) : nullptr;
        const size_t size = device ? vdev_get_mapped_size(device) : 0;
        const VdevRecord* shared = base ? vdev_record_at(base, size) : nullptr;
        if (!shared) {
            vdev_free(device);
            return "no segment";
        }
        const VdevRecord record = *shared;  // one copy, checked, then used
        const uint32_t pitch = vdev_frame_pitch(record.width, record.bits_per_pixel);
        const auto* pixels =
            static_cast<const uint8_t*>(vdev_region_at(base, size, record.fb_offset, record.height * pitch));
        std::string reason;
        if (!pixels || record.bits_per_pixel != 16 || frame.width != record.width || frame.height != record.height) {
            reason = "frame " + std::to_string(frame.width) + "x" + std::to_string(frame.height) + ", segment " +
                     std::to_string(record.width) + "x" + std::to_string(record.height) + "x" +
                     std::to_string(record.bits_per_pixel);
        }
        for (uint32_t y = 0; reason.empty() && y < record.height; ++y) {
            for (uint32_t x = 0; x < record.width; ++x) {
                const uint8_t* pixel = pixels + size_t(y) * pitch + x * 2;
                const unsigned value = pixel[0] | pixel[1] << 8;
                const uint8_t rgb[3] = {uint8_t((value >> 11 & 0x1F) << 3), uint8_t((value >> 5 & 0x3F) << 2),
                                        uint8_t((value & 0x1F) << 3)};
                if (std::memcmp(rgb, &frame.rgb[(size_t(y) * frame.width + x) * 3], 3) != 0) {
                    reason = "pixel " + std::to_string(x) + "," + std::to_string(y) + " differs";
                    break;
                }
            }
        }
        vdev_free(device);
        return reason;
    }

    std::optional<Process> hvdm_;
    std::optional<Process> hvltsd_;
};

TEST_F(WyxSessionE2E, HandshakeCompletesAndTheSessionIsListed) {
    Process wyx = StartWyx({"-s", "127.0.0.1", "-n", "0"});
    EXPECT_TRUE(wait_until([&] { return wyx.Stdout().find("*** MAY_RUN command!!!") != std::string::npos; }, 30s))
        << wyx.Stdout() << wyx.Stderr();
    EXPECT_TRUE(wait_until([&] { return SessionStarted(); }, 30s)) << wyx.Stdout();
    // "/var/run" is a link to "/run", which a host path would not follow.
    EXPECT_EQ(ReadFile("/run/wyx0"), "Server: 127.0.0.1\n");

    // The link process goes away: wyx sees the server close between
    // messages, ends with code 6, hands the head back and removes its file.
    for (int link : children_of(box_, hvltsd_pid(box_))) box_.Run({"kill", "-9", std::to_string(link)});
    EXPECT_EQ(wyx.Wait(60s), 6) << wyx.Stdout();
    EXPECT_EQ(ReadFile("/var/tmp/wyx/heads"), "release 0\n");
    EXPECT_FALSE(Exists("/run/wyx0"));
    EXPECT_TRUE(Exists(kFramePng)) << "the plug-ins were loaded from beside wyx and stopped";
}

// The session's screen, drawn into the station's segment by the synthetic
// producer, reaches the device: its decoded frame equals the frame buffer.
TEST_F(WyxSessionE2E, DecodedFrameEqualsTheSegmentFrameBuffer) {
    Process wyx = StartWyx({"-s", "127.0.0.1", "-n", "0", "-j"});  // no JPEG: lossless
    ASSERT_TRUE(wait_until([&] { return SessionStarted(); }, 30s)) << wyx.Stdout();
    const std::string station = std::to_string(kStationId);
    ASSERT_EQ(box_.Run({hvtest::BuildTreePath(HV_SEGPRODUCER_PATH), station, "pattern", "7"}).Wait(0ms), 0);
    ASSERT_EQ(
        box_.Run({hvtest::BuildTreePath(HV_SEGPRODUCER_PATH), station, "fill", "100", "100", "200", "50", "0xF80000"})
            .Wait(0ms),
        0);

    std::string difference;
    const std::string request = std::string(kFramePng) + ".request";
    const bool equal = wait_until(
        [&] {
            WriteFile(request, "");
            if (!wait_until([&] { return !Exists(request); }, 30s)) {
                difference = "the video plug-in wrote no frame";
                return false;
            }
            return FrameEqualsSegment(&difference);
        },
        60s);
    EXPECT_TRUE(equal) << difference << "\n" << wyx.Stdout();
}

// An installation's own key material, root-only on the server and on the
// device: the same material on both completes the handshake, different
// material is refused by the server and no session starts; a device key file
// that others may read stops the device before it connects.
struct KeyMaterialCase {
    const char* what;
    std::string server_material;
    std::string device_material;
    mode_t device_mode;
    bool session_expected;
};
void PrintTo(const KeyMaterialCase& c, std::ostream* os) { *os << c.what; }

class WyxKeyMaterialE2E : public WyxSessionE2E, public ::testing::WithParamInterface<KeyMaterialCase> {
protected:
    void InstallKey(const std::string& path, const std::string& material, mode_t mode) {
        ASSERT_TRUE(box_.WriteFile(path, material));
        ASSERT_EQ(chmod(box_.Path(path).c_str(), mode), 0);
    }
};

TEST_P(WyxKeyMaterialE2E, SessionOnlyWithTheSameMaterial) {
    const KeyMaterialCase& c = GetParam();
    InstallKey("/etc/halvermoot/devlink.key", c.server_material, 0600);
    InstallKey("/etc/wyx/devlink.key", c.device_material, c.device_mode);
    Process wyx = StartWyx({"-s", "127.0.0.1", "-n", "0"});
    if (c.session_expected) {
        EXPECT_TRUE(wait_until([&] { return SessionStarted(); }, 30s)) << wyx.Stdout();
        return;
    }
    ASSERT_TRUE(wyx.Wait(60s)) << "a refused device must end";
    EXPECT_NE(wyx.Wait(0ms), 0) << wyx.Stdout();
    EXPECT_FALSE(SessionStarted());
    EXPECT_EQ(ReadFile("/var/tmp/wyx/heads"), "release 0\n") << wyx.Stdout();
}

INSTANTIATE_TEST_SUITE_P(
    Installed, WyxKeyMaterialE2E,
    ::testing::Values(KeyMaterialCase{"SameOnBoth", "site material 1", "site material 1", 0600, true},
                      KeyMaterialCase{"Different", "site material 1", "site material 2", 0600, false},
                      KeyMaterialCase{"DeviceFileOpenToOthers", "site material 1", "site material 1", 0644, false}),
    [](const ::testing::TestParamInfo<KeyMaterialCase>& info) { return std::string(info.param.what); });

TEST_F(WyxSessionE2E, UnreachableServerEndsWithFour) {
    Process wyx = StartWyx({"-s", "127.0.0.1", "-p", "1", "-n", "3"});
    EXPECT_EQ(wyx.Wait(30s), 4);
    EXPECT_NE(wyx.Stdout().find("Can't establish connection to server"), std::string::npos);
    EXPECT_EQ(ReadFile("/var/tmp/wyx/heads"), "release 3\n");
    EXPECT_FALSE(Exists("/run/wyx3"));
}

}  // namespace
