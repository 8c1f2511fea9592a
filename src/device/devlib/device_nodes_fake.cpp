// Fake device nodes for the host build, driven by the test's file: the frame
// buffer's timings come from the "fb_*" keys ("fail_fb" fails the probe);
// every head request is appended as a line ("release <head>", "reset
// <head>", "display <head> up|down", "fbrequest <head>") to the file named
// by "head_log"; "fail_display" makes blanking fail.
#include <fstream>
#include <mutex>

#include "device_nodes.h"
#include "fake_device_file.h"

namespace hvdev {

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

    void ReleaseHead(uint32_t head) override { Record("release " + std::to_string(head)); }

    void ResetHead(int head, int) override { Record("reset " + std::to_string(head)); }

    bool SetDisplay(int head, int, bool up, std::string& error) override {
        const auto values = hvdevfake::read_fake_device_file();
        if (values && values->count("fail_display")) {
            error = "Inappropriate ioctl for device";
            return false;
        }
        Record("display " + std::to_string(head) + (up ? " up" : " down"));
        return true;
    }

    void FramebufferRequest(int head, int) override { Record("fbrequest " + std::to_string(head)); }

private:
    void Record(const std::string& line) {
        const auto values = hvdevfake::read_fake_device_file();
        if (!values) return;
        const std::string log = hvdevfake::value_or(*values, "head_log");
        if (log.empty()) return;
        std::lock_guard<std::mutex> hold(mutex_);
        std::ofstream(log, std::ios::app) << line << "\n";
    }

    std::mutex mutex_;
};

}  // namespace

std::unique_ptr<IDeviceNodes> make_device_nodes() { return std::make_unique<FakeDeviceNodes>(); }

}  // namespace hvdev
