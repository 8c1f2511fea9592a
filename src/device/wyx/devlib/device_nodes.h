// The device's frame-buffer and head nodes behind one seam: the device
// build talks to its drivers, the host build to a fake driven by the test's
// file (see fake_device_file.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace wyx {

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
    // Hands the head back to the device shell; failures are ignored.
    virtual void ReleaseHead(uint32_t head) = 0;
};

// The nodes of this build (the device's drivers, or the fake).
std::unique_ptr<IDeviceNodes> make_device_nodes();

// The refresh rate of a mode in Hz; empty when the timings give none (a
// pixel clock or a total of zero).
std::optional<uint32_t> refresh_rate(const FramebufferTimings& timings);

}  // namespace wyx
