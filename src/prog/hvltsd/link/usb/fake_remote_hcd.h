// A remote USB host controller for tests, served on a UNIX stream socket
// (the frames of remote_hcd_socket_frames.h): each connection is one port's
// channel. The test hands transfer requests to a bound channel and takes
// the results the link wrote; it sees which channels are bound.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "link/usb/urb_records.h"

// A bulk transfer request of `length` bytes with endpoint 1 of device 4.
inline UrbRequest FakeBulkRequest(bool in, uint32_t length, uint32_t id) {
    UrbRequest request;
    request.length = length;
    request.pipe = MakeUrbPipe(UrbTransfer::kBulk, in, 4, 1);
    request.urb_id = id;
    return request;
}

class FakeRemoteHcd {
public:
    struct Result {
        UrbResult record;
        std::vector<uint8_t> data;
    };

    // Listens at `path` (removed again by the destructor); Listening() tells
    // whether that worked.
    explicit FakeRemoteHcd(std::string path);
    ~FakeRemoteHcd();
    FakeRemoteHcd(const FakeRemoteHcd&) = delete;
    FakeRemoteHcd& operator=(const FakeRemoteHcd&) = delete;

    bool Listening() const { return listener_ >= 0; }
    // Station ids of the channels bound now (neither unbound nor closed).
    std::vector<uint32_t> BoundStations();
    // Channels that were ever opened.
    size_t Opened();
    // Hands a request to the most recently bound channel; false when none is bound.
    bool PushRequest(const UrbRequest& request, std::span<const uint8_t> data = {});
    // Sends raw bytes to the most recently bound channel (broken frames).
    bool PushRaw(std::span<const uint8_t> bytes);
    // The next result written by any channel, waiting at most `timeout`.
    std::optional<Result> WaitResult(std::chrono::milliseconds timeout);
    // Waits at most `timeout` until `count` channels are bound and every
    // other one has been unbound or closed.
    bool WaitBound(size_t count, std::chrono::milliseconds timeout);

private:
    struct Channel {
        int fd = -1;
        bool bound = false;
        bool ended = false;  // unbound or closed
        uint32_t station = 0;
        uint64_t bound_order = 0;
        std::thread reader;
    };
    void Accept();
    void Read(Channel* channel);
    bool SendTo(std::span<const uint8_t> header, std::span<const uint8_t> body);

    std::string path_;
    int listener_ = -1;
    int stop_pipe_[2] = {-1, -1};
    std::thread acceptor_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Channel>> channels_;
    std::deque<Result> results_;
    uint64_t binds_ = 0;
};
