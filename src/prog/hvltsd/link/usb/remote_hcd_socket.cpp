/*
 * Carries the channel's calls as frames over a UNIX stream socket that is connected when the
 * channel is made. ReadRequest takes a request frame apart into record and data, while Bind,
 * Unbind and WriteResult go through Send, which writes header and payload as one unit under
 * send_mutex_. Reading takes no lock, so one thread can wait for requests while others send. A
 * failed connect leaves fd_ at -1, which is checked before the socket is used.
 */
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "link/usb/remote_hcd_channel.h"
#include "link/usb/remote_hcd_socket_frames.h"
#include "sys/log.h"

namespace {

// Reads exactly `size` bytes; false at the end of the stream or on an
// error. A signal cuts only a wait that has read nothing yet.
bool read_exactly(int fd, uint8_t* data, size_t size, bool& interrupted) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = recv(fd, data + got, size - got, 0);
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR && got == 0) {
            // No byte has been taken, so the caller can start the frame again. Once part of it is
            // read a retry would lose the place in the stream, so a later signal just repeats the
            // recv.
            interrupted = true;
            return false;
        } else if (n == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

class RemoteHcdSocket : public IRemoteHcdChannel {
public:
    explicit RemoteHcdSocket(const std::string& path) : fd_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path must leave room for its closing zero. One that is too long leaves the socket
        // unconnected, and calls on it fail as well.
        if (fd_ < 0 || path.size() >= sizeof address.sun_path) {
            HV_LOG(LOG_LEVEL_ERROR, "Cannot reach the USB host controller at %s", path.c_str());
            return;
        }
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            HV_LOG(LOG_LEVEL_ERROR, "Cannot reach the USB host controller at %s: %s", path.c_str(), strerror(errno));
            close(fd_);
            fd_ = -1;
        }
    }
    ~RemoteHcdSocket() override {
        if (fd_ >= 0) close(fd_);
    }

    bool Bind(uint32_t station_id) override {
        uint8_t id[4];
        linkwire::PutU32(id, 0, station_id);
        return Send(HcdFrame::kBind, id, {});
    }
    void Unbind() override {
        Send(HcdFrame::kUnbind, {}, {});
        // The host controller's answer to an unbind: no further requests.
        if (fd_ >= 0) shutdown(fd_, SHUT_RD);
    }

    ssize_t ReadRequest(std::span<uint8_t, kUrbRecordSize> record, std::span<uint8_t> data) override {
        uint8_t header[kHcdFrameHeaderSize];
        bool interrupted = false;
        if (fd_ < 0) return Fail(EBADF);
        if (!read_exactly(fd_, header, sizeof header, interrupted)) return Fail(interrupted ? EINTR : ENOTCONN);
        uint32_t kind = 0, length = 0;
        linkwire::GetU32(header, 0, kind);
        linkwire::GetU32(header, 4, length);
        // The lower bound comes first because the subtraction is unsigned: a length of 10 would
        // wrap to a huge number. With a 28-byte record, a length of 540 needs 512 bytes of room in
        // `data`.
        if (kind != static_cast<uint32_t>(HcdFrame::kRequest) || length < kUrbRecordSize ||
            length - kUrbRecordSize > data.size()) {
            HV_LOG(LOG_LEVEL_ERROR, "USB host controller sent a frame of kind %u and %u bytes: channel closed", kind,
                   length);
            shutdown(fd_, SHUT_RD);  // the stream cannot be followed any further
            return Fail(EPROTO);
        }
        interrupted = false;
        if (!read_exactly(fd_, record.data(), record.size(), interrupted) ||
            !read_exactly(fd_, data.data(), length - kUrbRecordSize, interrupted)) {
            return Fail(ENOTCONN);
        }
        // Counts the record but not the frame header.
        return static_cast<ssize_t>(length);
    }

    bool WriteResult(std::span<const uint8_t, kUrbRecordSize> record, std::span<const uint8_t> data) override {
        return Send(HcdFrame::kResult, record, data);
    }

private:
    static ssize_t Fail(int error) {
        errno = error;
        return -1;
    }

    bool Send(HcdFrame kind, std::span<const uint8_t> first, std::span<const uint8_t> second) {
        if (fd_ < 0) return false;
        uint8_t header[kHcdFrameHeaderSize];
        linkwire::PutU32(header, 0, static_cast<uint32_t>(kind));
        linkwire::PutU32(header, 4, static_cast<uint32_t>(first.size() + second.size()));
        iovec iov[3] = {{header, sizeof header},
                        {const_cast<uint8_t*>(first.data()), first.size()},
                        {const_cast<uint8_t*>(second.data()), second.size()}};
        size_t left = sizeof header + first.size() + second.size();
        // Held over the whole loop: when a frame goes out in pieces, another thread's frame must
        // not land between them.
        std::lock_guard lock(send_mutex_);
        msghdr message{};
        message.msg_iov = iov;
        // Empty parts stay in the list; a bind has no second part, for example. The skipping loop
        // drops them, as any count is >= 0.
        message.msg_iovlen = 3;
        while (left > 0) {
            const ssize_t n = sendmsg(fd_, &message, MSG_NOSIGNAL);
            // An interrupted call has sent nothing, so the unchanged message is tried again.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            left -= static_cast<size_t>(n);
            // Skip what went out.
            size_t sent = static_cast<size_t>(n);
            // With parts of 8, 28 and 512 bytes and 20 sent, the header is dropped, 12 remain, and
            // the record then starts 12 bytes further on with 16 left to send.
            while (message.msg_iovlen > 0 && sent >= message.msg_iov->iov_len) {
                sent -= message.msg_iov->iov_len;
                ++message.msg_iov;
                --message.msg_iovlen;
            }
            if (message.msg_iovlen > 0) {
                message.msg_iov->iov_base = static_cast<uint8_t*>(message.msg_iov->iov_base) + sent;
                message.msg_iov->iov_len -= sent;
            }
        }
        return true;
    }

    int fd_;
    std::mutex send_mutex_;
};

}  // namespace

RemoteHcdOpener RemoteHcdSocketOpener(std::string path) {
    // The opener owns its copy of the path, and each call of it makes a new connection.
    return [path = std::move(path)] { return std::make_unique<RemoteHcdSocket>(path); };
}
