/*
 * Turns the DISPLAY text into a number, derives the socket path from it and sends one byte over a
 * socket that is opened and closed within the call. No state is kept between frames, so each call
 * reads DISPLAY afresh.
 */
#include "gl_notify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "kdrv/stream_notice.h"
#include "util_log.h"

int parse_display_number(const char* display) {
    if (!display) return -1;
    const char* colon = std::strrchr(display, ':');
    long number = 0;
    for (const char* digit = colon ? colon + 1 : display; *digit >= '0' && *digit <= '9'; ++digit) {
        number = number * 10 + (*digit - '0');
        // Checked after each digit, so the next multiplication starts from at most INT_MAX and a
        // long run of digits cannot overflow a 64-bit long.
        if (number > INT_MAX) return -1;
    }
    return static_cast<int>(number);
}

void gl_notify_frame(const std::string& notice_dir) {
    const char* display_text = std::getenv("DISPLAY");
    const int display = parse_display_number(display_text);
    if (display < 0) {
        UTIL_LOG_ERR("failed to get display number");
        return;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = stream_notice_path(notice_dir, display);
    // An equal size is refused too: the copy below includes the terminating null.
    if (path.size() >= sizeof address.sun_path) {
        UTIL_LOG_ERR("socket path too long: %s", path.c_str());
        return;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    char error[128];
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        UTIL_LOG_ERR("socket %s", strerror_r(errno, error, sizeof error));
        return;
    }
    const char frame = '@';
    // MSG_DONTWAIT keeps a full receiver queue from stalling the GL thread that called.
    if (sendto(fd, &frame, 1, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
               sizeof address) != 1)
        UTIL_LOG_ERR("sendto: %s", strerror_r(errno, error, sizeof error));
    close(fd);
}
