// The GL hooks on a real station segment made as the daemon makes it, in a
// private IPC namespace with a private /run, where the test binds the link's
// notice socket for display 10. The clock and the 1 ms wait are seams, so
// the lock sequences run without sleeping.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "gl_area.h"
#include "gl_hooks.h"
#include "hvscale.h"
#include "private_folders.h"
#include "segproducer/ipc_namespace.h"
#include "segproducer/station_device.h"
#include "syslog_capture.h"

inline constexpr uint32_t kStation = 4711;
inline constexpr const char* kNoticePath = "/var/run/hv_opengl_10";
inline constexpr const char* kConfig = "/run/korrel.conf";
inline constexpr uint32_t kGlRgb = 0x1907, kGlRgba = 0x1908, kGlLuminance = 0x1909, kGlUnsignedShort = 0x1403;

// B, G, R, X texels in which neighbouring pixels and rows differ.
inline std::vector<uint8_t> pattern(int width, int height) {
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
            p[0] = uint8_t(x * 7 + y);
            p[1] = uint8_t(x ^ (y * 3));
            p[2] = uint8_t(y * 5 + x / 3);
            p[3] = 0xAA;
        }
    return pixels;
}

class GlHooksTest : public IpcNamespaceTest {
protected:
    void SetUp() override {
        // Counts of log lines are this case's own, whatever ran before it.
        clear_captured_syslog();
        IpcNamespaceTest::SetUp();
        ASSERT_EQ(enter_private_folders({"/run"}), "");
        setenv("HV_SESSION", std::to_string(kStation).c_str(), 1);
        setenv("DISPLAY", "localhost:10.0", 1);
        notice_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, kNoticePath);
        ASSERT_EQ(bind(notice_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    void TearDown() override {
        close(notice_);
        if (device_) vdev_destroy(device_);
    }

    void MakeSegment(const VideoDeviceLayout& layout, uint32_t width = 1024, uint32_t height = 768) {
        device_ = BuildStationDevice(layout, kStation, width, height, 16);
        ASSERT_NE(device_, nullptr);
        ASSERT_EQ(vdev_commit(device_), 0);
        base_ = static_cast<uint8_t*>(vdev_map(device_));
        ASSERT_NE(base_, nullptr);
        const VdevRecord* record = vdev_record_at(base_, vdev_get_mapped_size(device_));
        area_ = std::span(base_ + size_t{record->extra_offset} * 4, record->extra_size);
    }

    std::unique_ptr<GlHooks> Hooks() {
        GlHookEnvironment env;
        env.config_path = kConfig;
        env.now_ms = [this] { return now_; };
        env.sleep_1ms = [this] {
            ++sleeps_;
            ++now_;
        };
        return std::make_unique<GlHooks>(env);
    }

    uint32_t Word(size_t offset) const {
        uint32_t word;
        std::memcpy(&word, area_.data() + offset, sizeof word);
        return word;
    }
    void SetWord(size_t offset, uint32_t value) { std::memcpy(area_.data() + offset, &value, sizeof value); }

    // Datagrams that arrived since the last call; each must be one "@".
    int Notices() {
        int count = 0;
        char byte[2];
        ssize_t got;
        while ((got = recv(notice_, byte, sizeof byte, 0)) >= 0) {
            EXPECT_EQ(got, 1);
            EXPECT_EQ(byte[0], '@');
            ++count;
        }
        return count;
    }

    void Update(GlHooks& hooks, int x, int y, int width, int height, const void* pixels, int row_length = 0,
                uint32_t format = HVGL_BGRA, uint32_t type = HVGL_UNSIGNED_BYTE, const void* buffer = nullptr) {
        HvglPacking packing{};
        packing.alignment = 4;
        packing.row_length = row_length;
        packing.unpack_buffer = buffer;
        hooks.TexSubImage2D(x, y, width, height, format, type, pixels, &packing);
    }

    VirtualDevice* device_ = nullptr;
    uint8_t* base_ = nullptr;
    std::span<uint8_t> area_;
    int notice_ = -1;
    int64_t now_ = 50'000;
    int sleeps_ = 0;
};
