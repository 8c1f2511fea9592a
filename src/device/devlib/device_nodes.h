// The device's frame-buffer and head nodes behind one seam, for wyx and the
// device shell: the device build talks to its drivers, the host build to a
// fake driven by the test's file that records each head request (see
// fake_device_file.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace hvdev {

// What the frame buffer reports of its current mode.
struct FramebufferTimings {
    uint32_t xres = 0;
    uint32_t yres = 0;
    uint32_t pixclock = 0;  // picoseconds
    uint32_t left_margin = 0;
    uint32_t right_margin = 0;
    uint32_t hsync_len = 0;
    uint32_t upper_margin = 0;
    uint32_t lower_margin = 0;
    uint32_t vsync_len = 0;
};

class IDeviceNodes {
public:
    virtual ~IDeviceNodes() = default;
    // The frame buffer's timings; empty (with the reason logged by the
    // caller from `error`) when the device cannot be read.
    virtual std::optional<FramebufferTimings> ProbeFramebuffer(const std::string& path, std::string& error) = 0;
    // Hands the head back to the device shell (the head node's release
    // request); failures are ignored.
    virtual void ReleaseHead(uint32_t head) = 0;
    // Takes the head back from a client: the head node's release request,
    // the frame-buffer request when `fb_fd` is open, and unblanking through
    // sysfs. Failures are ignored.
    virtual void ResetHead(int head, int fb_fd) = 0;
    // Brings the display up or powers it down; false with the system error
    // text in `error`.
    virtual bool SetDisplay(int head, int fb_fd, bool up, std::string& error) = 0;
    // The frame buffer's request after a client run; failures are ignored.
    virtual void FramebufferRequest(int head, int fb_fd) = 0;
};

// The nodes of this build (the device's drivers, or the fake).
std::unique_ptr<IDeviceNodes> make_device_nodes();

}  // namespace hvdev
