// The device's own nodes: the frame buffer through its ioctls, the head
// through its device node.
#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "device_nodes.h"

namespace wyx {

namespace {

constexpr unsigned long kHeadRelease = 0x4004C705;

// Opens and closes a node within each call, so it holds no descriptor and no state between calls.
class LinuxDeviceNodes final : public IDeviceNodes {
public:
    std::optional<FramebufferTimings> ProbeFramebuffer(const std::string& path, std::string& error) override {
        const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            error = std::strerror(errno);
            return std::nullopt;
        }
        fb_fix_screeninfo fixed{};
        fb_var_screeninfo variable{};
        std::optional<FramebufferTimings> timings;
        // No field of the fixed information is used, but the probe fails without it; the timings
        // come from the variable information alone.
        if (ioctl(fd, FBIOGET_FSCREENINFO, &fixed) != 0) {
            error = "Error reading fixed information.\n";
        } else if (ioctl(fd, FBIOGET_VSCREENINFO, &variable) != 0) {
            error = "Error reading variable information.";
        } else {
            timings = FramebufferTimings{variable.xres,         variable.yres,         variable.pixclock,
                                         variable.left_margin,  variable.right_margin, variable.hsync_len,
                                         variable.upper_margin, variable.lower_margin, variable.vsync_len};
        }
        // Reached by both ioctl failures and by success, so the descriptor is closed once on each
        // path.
        close(fd);
        return timings;
    }

    // Head 1 opens /dev/hvpp1. A node that will not open is skipped silently and the ioctl result
    // is dropped, so the caller learns nothing of a failure.
    void ReleaseHead(uint32_t head) override {
        const std::string path = "/dev/hvpp" + std::to_string(head);
        const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return;
        ioctl(fd, kHeadRelease, 0);
        close(fd);
    }
};

}  // namespace

// The fake nodes define the same function, so a program can link only one of the two.
std::unique_ptr<IDeviceNodes> make_device_nodes() { return std::make_unique<LinuxDeviceNodes>(); }

}  // namespace wyx
