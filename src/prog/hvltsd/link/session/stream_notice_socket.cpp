#include "link/session/stream_notice_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sys/log.h"

StreamNoticeSocket::~StreamNoticeSocket() {
    if (fd_ < 0) return;
    close(fd_);
    unlink(path_.c_str());
}

bool StreamNoticeSocket::Bind(const std::string& path) {
    sockaddr_un address{};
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
    int count = 0;
    char byte[16];
    while (fd_ >= 0 && recv(fd_, byte, sizeof byte, MSG_DONTWAIT) >= 0) ++count;
    return count;
}
