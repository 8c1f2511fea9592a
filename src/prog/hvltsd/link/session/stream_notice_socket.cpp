/*
 * Receives one-byte notices as datagrams on a UNIX socket bound to a file name. Bind has to
 * succeed before Take yields anything: until then the descriptor is -1 and Take returns 0 at once.
 * Descriptor and path are stored together once everything has worked, so the destructor closes and
 * unlinks only what this object bound.
 */
#include "link/session/stream_notice_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sys/log.h"
#include "sys/log_throttle.h"

StreamNoticeSocket::~StreamNoticeSocket() {
    if (fd_ < 0) return;
    close(fd_);
    unlink(path_.c_str());
}

bool StreamNoticeSocket::Bind(const std::string& path) {
    sockaddr_un address{};
    // A second Bind is refused while a socket is held. The path must leave one byte of sun_path
    // free, because the memcpy below leaves out the zero and the zero-filled address supplies it.
    if (fd_ >= 0 || path.size() >= sizeof address.sun_path) return false;
    struct stat status {};
    if (lstat(path.c_str(), &status) == 0) {
        // Only a socket of an earlier link is ours to replace.
        if (!S_ISSOCK(status.st_mode)) {
            HV_LOG(LOG_LEVEL_ERROR, "stream: %s is not a socket, stream notices are off", path.c_str());
            return false;
        }
        unlink(path.c_str());
    }
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        chmod(path.c_str(), 0600) != 0) {
        char text[128];
        HV_LOG(LOG_LEVEL_ERROR, "stream: cannot bind %s: %s", path.c_str(), strerror_r(errno, text, sizeof text));
        if (fd >= 0) close(fd);
        return false;
    }
    fd_ = fd;
    path_ = path;
    return true;
}

int StreamNoticeSocket::Take() {
    int notices = 0;
    // A dropped datagram uses up the bound as well, so junk cannot keep the loop going.
    for (int taken = 0; fd_ >= 0 && taken < per_take_; ++taken) {
        // Two bytes are enough: a datagram of 5 bytes still reports length 5 and fails the test
        // for 1.
        char bytes[2];
        // With MSG_TRUNC the datagram's own length, however long it was.
        const ssize_t length = recv(fd_, bytes, sizeof bytes, MSG_DONTWAIT | MSG_TRUNC);
        if (length < 0) break;
        if (length == 1 && bytes[0] == kStreamNoticeByte) {
            ++notices;
            continue;
        }
        log_throttled(dropped_, LOG_LEVEL_ERROR, "stream: a datagram of %zd bytes on %s is no notice, dropped", length,
                      path_.c_str());
    }
    return notices;
}
