// The device's own nodes: the frame buffer through its ioctls and sysfs, the
// head through its device node.
#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "device_nodes.h"

namespace hvdev {

namespace {

constexpr unsigned long kHeadRelease = 0x4004C705;
constexpr unsigned long kFramebufferRequest = 0x6C606005;

struct FramebufferRequestArgument {
    uint16_t words[4] = {1, 0, 0, 0};
    uint32_t values[5] = {500, 500, 0, 0, 0};
};
// The ioctl gets a bare pointer to this struct, so its layout must not shift: four 16-bit words
// make 8 bytes and five 32-bit values 20, together 28 with no padding.
static_assert(sizeof(FramebufferRequestArgument) == 28);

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
        // The fixed data is not used, yet failing to read it fails the probe. One branch of the
        // three runs, so `timings` stays empty exactly when `error` was set here, and all of them
        // reach the close below.
        if (ioctl(fd, FBIOGET_FSCREENINFO, &fixed) != 0) {
            error = "Error reading fixed information.\n";
        } else if (ioctl(fd, FBIOGET_VSCREENINFO, &variable) != 0) {
            error = "Error reading variable information.";
        } else {
            timings = FramebufferTimings{variable.xres,         variable.yres,         variable.pixclock,
                                         variable.left_margin,  variable.right_margin, variable.hsync_len,
                                         variable.upper_margin, variable.lower_margin, variable.vsync_len};
        }
        close(fd);
        return timings;
    }

    void ReleaseHead(uint32_t head) override {
        const std::string path = "/dev/hvpp" + std::to_string(head);
        const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return;
        ioctl(fd, kHeadRelease, 0);
        close(fd);
    }

    void ResetHead(int head, int fb_fd) override {
        // The steps do not depend on each other's success: a head node that cannot be opened does
        // not keep the display from being unblanked.
        ReleaseHead(uint32_t(head));
        if (fb_fd >= 0) FramebufferRequest(head, fb_fd);
        const std::string blank = "/sys/class/graphics/fb" + std::to_string(head) + "/blank";
        if (const int fd = open(blank.c_str(), O_WRONLY | O_CLOEXEC); fd >= 0) {
            // "0" is the value of FB_BLANK_UNBLANK, the state SetDisplay asks for through its
            // ioctl when `up` is true.
            if (write(fd, "0", 1) != 1) {
                // the display stays as it was
            }
            close(fd);
        }
    }

    bool SetDisplay(int, int fb_fd, bool up, std::string& error) override {
        // The open frame buffer alone selects the display; the head number is not used. With
        // `fb_fd` at -1 the ioctl fails and the caller gets the system's text for a bad
        // descriptor.
        if (ioctl(fb_fd, FBIOBLANK, up ? FB_BLANK_UNBLANK : FB_BLANK_POWERDOWN) == 0) return true;
        error = std::strerror(errno);
        return false;
    }

    void FramebufferRequest(int, int fb_fd) override {
        // Built anew for each call: the ioctl takes a writable pointer, so nothing a driver might
        // store there reaches the next request.
        FramebufferRequestArgument argument;
        ioctl(fb_fd, kFramebufferRequest, &argument);
    }
};

}  // namespace

std::unique_ptr<IDeviceNodes> make_device_nodes() { return std::make_unique<LinuxDeviceNodes>(); }

}  // namespace hvdev
