// The datagram socket on which the session's GL programs announce a new
// stream picture. The link binds it for its display (mode 0600; the daemon
// hands it to the session user at log-in) and removes it when it ends.
#pragma once

#include <chrono>
#include <string>

#include "sys/log_throttle.h"

// The datagram a GL program sends for each new picture: this one byte.
inline constexpr char kStreamNoticeByte = '@';
// Datagrams taken in one pass at most: senders that refill the socket as
// fast as it is read wait for the next pass instead of holding up the send
// loop.
inline constexpr int kStreamNoticesPerTake = 256;

class StreamNoticeSocket {
public:
    // `log_interval`: how often a line about dropped datagrams may be logged;
    // `per_take`: how many datagrams a Take takes at most.
    explicit StreamNoticeSocket(std::chrono::milliseconds log_interval, int per_take = kStreamNoticesPerTake)
        : per_take_(per_take), dropped_(log_interval) {}
    ~StreamNoticeSocket();
    StreamNoticeSocket(const StreamNoticeSocket&) = delete;
    StreamNoticeSocket& operator=(const StreamNoticeSocket&) = delete;

    // Binds at `path`, replacing a socket left there; false (logged) when
    // the name is taken by something else or the bind fails.
    bool Bind(const std::string& path);
    bool Bound() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }
    // Takes the datagrams that wait, up to its bound; how many of them were
    // notices. Any other datagram is dropped.
    int Take();

private:
    int fd_ = -1;
    std::string path_;
    const int per_take_;
    LogThrottle dropped_;
};
