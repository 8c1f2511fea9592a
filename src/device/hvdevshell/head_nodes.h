// The head's driver requests and the frame buffer's blanking behind one
// seam: the device build talks to its drivers, the host build to a fake that
// records each request (see fake_device_file.h).
#pragma once

#include <memory>
#include <string>

namespace hvdevshell {

class IHeadNodes {
public:
    virtual ~IHeadNodes() = default;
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

std::unique_ptr<IHeadNodes> make_head_nodes();

}  // namespace hvdevshell
