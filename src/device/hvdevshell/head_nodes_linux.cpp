// The device's own head and frame-buffer nodes.
#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "head_nodes.h"

namespace hvdevshell {

namespace {

constexpr unsigned long kHeadRelease = 0x4004C705;
constexpr unsigned long kFramebufferRequest = 0x6C606005;

struct FramebufferRequestArgument {
    uint16_t words[4] = {1, 0, 0, 0};
    uint32_t values[5] = {500, 500, 0, 0, 0};
};
// Four 16-bit words (8 bytes) and five 32-bit values (20 bytes) pack without padding to 28; a
// changed field type or order would alter the bytes handed to the driver.
static_assert(sizeof(FramebufferRequestArgument) == 28);

class LinuxHeadNodes final : public IHeadNodes {
public:
    void ResetHead(int head, int fb_fd) override {
        const std::string node = "/dev/hvpp" + std::to_string(head);
        if (const int fd = open(node.c_str(), O_RDWR | O_CLOEXEC); fd >= 0) {
            ioctl(fd, kHeadRelease, 0);
            close(fd);
        }
        // A negative descriptor skips just this request; the unblanking below opens its own sysfs
        // path and still runs.
        if (fb_fd >= 0) FramebufferRequest(head, fb_fd);
        const std::string blank = "/sys/class/graphics/fb" + std::to_string(head) + "/blank";
        if (const int fd = open(blank.c_str(), O_WRONLY | O_CLOEXEC); fd >= 0) {
            // The text 0 is the sysfs form of FB_BLANK_UNBLANK.
            if (write(fd, "0", 1) != 1) {
                // the display stays as it was
            }
            close(fd);
        }
    }

    bool SetDisplay(int, int fb_fd, bool up, std::string& error) override {
        // The descriptor is not checked first: a closed one makes ioctl fail with EBADF, which
        // reaches the caller as text. errno must be read before another call can change it.
        if (ioctl(fb_fd, FBIOBLANK, up ? FB_BLANK_UNBLANK : FB_BLANK_POWERDOWN) == 0) return true;
        error = std::strerror(errno);
        return false;
    }

    void FramebufferRequest(int, int fb_fd) override {
        FramebufferRequestArgument argument;
        ioctl(fb_fd, kFramebufferRequest, &argument);
    }
};

}  // namespace

std::unique_ptr<IHeadNodes> make_head_nodes() { return std::make_unique<LinuxHeadNodes>(); }

}  // namespace hvdevshell
