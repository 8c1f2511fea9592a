// Fake device nodes for the host build: the frame buffer's timings come from
// the test's file ("fb_*" keys, "fail_fb" to fail the probe); every head
// release is appended as "release <head>" to the file named by "head_log".
#include <fstream>

#include "device_nodes.h"
#include "fake_device_file.h"

namespace wyx {

namespace {

class FakeDeviceNodes final : public IDeviceNodes {
public:
    std::optional<FramebufferTimings> ProbeFramebuffer(const std::string& path, std::string& error) override {
        const auto values = hvdevfake::read_fake_device_file();
        if (!values || values->count("fail_fb")) {
            error = "No such device";
            return std::nullopt;
        }
        auto get = [&](const char* key, unsigned long fallback) {
            return uint32_t(hvdevfake::number_or(*values, key, fallback));
        };
        (void)path;
        // 1024 x 768 at 60 Hz (the VESA timings) unless the file says otherwise.
        return FramebufferTimings{get("fb_xres", 1024), get("fb_yres", 768), get("fb_pixclock", 15384),
                                  get("fb_left", 160),  get("fb_right", 24), get("fb_hsync", 136),
                                  get("fb_upper", 29),  get("fb_lower", 3),  get("fb_vsync", 6)};
    }

    void ReleaseHead(uint32_t head) override {
        const auto values = hvdevfake::read_fake_device_file();
        if (!values) return;
        const std::string log = hvdevfake::value_or(*values, "head_log");
        if (log.empty()) return;
        std::ofstream(log, std::ios::app) << "release " << head << "\n";
    }
};

}  // namespace

std::unique_ptr<IDeviceNodes> make_device_nodes() { return std::make_unique<FakeDeviceNodes>(); }

}  // namespace wyx
