// The datagram socket on which the session's GL programs announce a new
// stream picture. The link binds it for its display (mode 0600; the daemon
// hands it to the session user at log-in) and removes it when it ends.
#pragma once

#include <string>

class StreamNoticeSocket {
public:
    StreamNoticeSocket() = default;
    ~StreamNoticeSocket();
    StreamNoticeSocket(const StreamNoticeSocket&) = delete;
    StreamNoticeSocket& operator=(const StreamNoticeSocket&) = delete;

    // Binds at `path`, replacing a socket left there; false (logged) when
    // the name is taken by something else or the bind fails.
    bool Bind(const std::string& path);
    bool Bound() const { return fd_ >= 0; }
    // Takes every datagram that waits; how many there were.
    int Take();

private:
    int fd_ = -1;
    std::string path_;
};
