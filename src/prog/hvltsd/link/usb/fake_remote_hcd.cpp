/*
 * Serves framed connections on a UNIX stream socket with one acceptor thread and one reader thread
 * per connection, while the test calls in from its own thread. The readers turn bind, unbind and
 * result frames into channel flags and a result queue, and the test's calls read those or write
 * frames straight to a channel's descriptor. mutex_ guards the channel list, the flags, the bind
 * counter and the queue; changed_ is notified after a change so that waiting calls look again. An
 * ended channel stays in the list until the destructor joins its reader and closes its descriptor.
 */
#include "link/usb/fake_remote_hcd.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "link/usb/remote_hcd_socket_frames.h"

namespace {

// A stream may hand over fewer bytes than asked for, so the loop adds up pieces. A size of 0
// succeeds without touching the socket, which a frame with an empty payload relies on.
bool read_all(int fd, uint8_t* data, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = recv(fd, data + got, size - got, 0);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

bool write_all(int fd, std::span<const uint8_t> bytes) {
    size_t put = 0;
    while (put < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error; SIGPIPE would end the test
        // process.
        const ssize_t n = send(fd, bytes.data() + put, bytes.size() - put, MSG_NOSIGNAL);
        if (n <= 0) return false;
        put += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

FakeRemoteHcd::FakeRemoteHcd(std::string path) : path_(std::move(path)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its closing zero, hence >=. On failure listener_ stays -1 and no
    // thread starts.
    if (path_.size() >= sizeof address.sun_path || pipe2(stop_pipe_, O_CLOEXEC) != 0) return;
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    // A socket file left at the path would make bind fail.
    unlink(path_.c_str());
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 8) != 0) {
        if (listener_ >= 0) close(listener_);
        listener_ = -1;
        return;
    }
    acceptor_ = std::thread([this] { Accept(); });
}

FakeRemoteHcd::~FakeRemoteHcd() {
    if (stop_pipe_[1] >= 0) write(stop_pipe_[1], "x", 1);
    // Joined before the channels are taken, so that none can be added afterwards.
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::unique_ptr<Channel>> channels;
    {
        std::lock_guard lock(mutex_);
        // Taken out under the lock but joined without it: a reader locks mutex_ on its way out, so
        // joining under the lock would deadlock.
        channels.swap(channels_);
    }
    for (auto& channel : channels) {
        // Wakes a reader blocked in recv. The close waits for the join, so the descriptor number
        // is not reused while the reader still has it.
        shutdown(channel->fd, SHUT_RDWR);
        if (channel->reader.joinable()) channel->reader.join();
        close(channel->fd);
    }
    if (listener_ >= 0) {
        close(listener_);
        unlink(path_.c_str());
    }
    for (int fd : stop_pipe_) {
        if (fd >= 0) close(fd);
    }
}

void FakeRemoteHcd::Accept() {
    for (;;) {
        pollfd waits[2] = {{listener_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        if (poll(waits, 2, -1) < 0) continue;
        if (waits[1].revents) return;
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Held until the channel is in the list, so its reader cannot announce a bind for a
        // channel that the waiting calls do not see yet.
        std::lock_guard lock(mutex_);
        auto channel = std::make_unique<Channel>();
        channel->fd = fd;
        // Stays valid when the vector grows, since only the unique_ptr moves.
        Channel* raw = channel.get();
        channel->reader = std::thread([this, raw] { Read(raw); });
        channels_.push_back(std::move(channel));
        changed_.notify_all();
    }
}

void FakeRemoteHcd::Read(Channel* channel) {
    std::vector<uint8_t> payload;
    for (;;) {
        uint8_t header[kHcdFrameHeaderSize];
        if (!read_all(channel->fd, header, sizeof header)) break;
        uint32_t kind = 0, length = 0;
        linkwire::GetU32(header, 0, kind);
        linkwire::GetU32(header, 4, length);
        // Checked before the resize, so a wild length allocates nothing.
        if (length > kHcdMaxPayload) break;
        payload.resize(length);
        if (!read_all(channel->fd, payload.data(), length)) break;
        std::lock_guard lock(mutex_);
        if (kind == static_cast<uint32_t>(HcdFrame::kBind) && length == 4) {
            linkwire::GetU32(payload, 0, channel->station);
            channel->bound = true;
            // Counts from 1, so the 0 that SendTo starts from is below every bound channel.
            channel->bound_order = ++binds_;
        } else if (kind == static_cast<uint32_t>(HcdFrame::kUnbind)) {
            channel->bound = false;
            channel->ended = true;
        } else if (kind == static_cast<uint32_t>(HcdFrame::kResult) && length >= kUrbRecordSize) {
            UrbRecord record{};
            std::copy_n(payload.begin(), kUrbRecordSize, record.begin());
            results_.push_back({ReadUrbResultRecord(record), {payload.begin() + kUrbRecordSize, payload.end()}});
        }
        changed_.notify_all();
    }
    // A closed channel is unbound, as the driver unbinds a closed descriptor.
    std::lock_guard lock(mutex_);
    channel->bound = false;
    channel->ended = true;
    changed_.notify_all();
}

std::vector<uint32_t> FakeRemoteHcd::BoundStations() {
    std::lock_guard lock(mutex_);
    std::vector<uint32_t> stations;
    for (const auto& channel : channels_) {
        if (channel->bound) stations.push_back(channel->station);
    }
    return stations;
}

size_t FakeRemoteHcd::Opened() {
    std::lock_guard lock(mutex_);
    return channels_.size();
}

bool FakeRemoteHcd::SendTo(std::span<const uint8_t> header, std::span<const uint8_t> body) {
    int fd = -1;
    {
        // The lock covers the choice only; a send that blocks does not hold up the readers.
        std::lock_guard lock(mutex_);
        uint64_t latest = 0;
        for (const auto& channel : channels_) {
            if (channel->bound && channel->bound_order > latest) {
                latest = channel->bound_order;
                fd = channel->fd;
            }
        }
    }
    return fd >= 0 && write_all(fd, header) && write_all(fd, body);
}

bool FakeRemoteHcd::PushRequest(const UrbRequest& request, std::span<const uint8_t> data) {
    const UrbRecord record = MakeUrbRequestRecord(request);
    std::vector<uint8_t> frame(kHcdFrameHeaderSize);
    linkwire::PutU32(frame, 0, static_cast<uint32_t>(HcdFrame::kRequest));
    // Counts the data too, though SendTo writes it separately: 100 bytes of data behind the
    // 28-byte record give 128.
    linkwire::PutU32(frame, 4, static_cast<uint32_t>(kUrbRecordSize + data.size()));
    frame.insert(frame.end(), record.begin(), record.end());
    return SendTo(frame, data);
}

bool FakeRemoteHcd::PushRaw(std::span<const uint8_t> bytes) { return SendTo(bytes, {}); }

std::optional<FakeRemoteHcd::Result> FakeRemoteHcd::WaitResult(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [this] { return !results_.empty(); })) return std::nullopt;
    Result result = std::move(results_.front());
    results_.pop_front();
    return result;
}

bool FakeRemoteHcd::WaitBound(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        size_t bound = 0;
        for (const auto& channel : channels_) {
            if (channel->bound)
                ++bound;
            else if (!channel->ended)
                return false;  // its bind is still on the way
        }
        // An exact match: more bound channels than `count` keep it waiting as well.
        return bound == count;
    });
}
