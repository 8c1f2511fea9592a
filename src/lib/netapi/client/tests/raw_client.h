// A raw-socket client of the local request protocol for tests: sends the
// bytes it is given and reads whole messages back with a time-out.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <span>
#include <vector>

#include "netapi/message.h"
#include "netapi/message_parser.h"
#include "netapi/reply.h"
#include "netapi/request_builder.h"
#include "records/record_bytes.h"

class RawClient {
public:
    explicit RawClient(int fd) : fd_(fd) {}
    ~RawClient() {
        if (fd_ >= 0) close(fd_);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    int Fd() const { return fd_; }
    bool Connected() const { return fd_ >= 0; }

    bool SendBytes(std::span<const uint8_t> bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // Stamps the request with the next sequence number and sends it.
    bool Request(std::vector<uint8_t> request) {
        stamp_request(request, 77, sequence_++);
        return SendBytes(request);
    }

    // The next whole message; none on time-out or when the server closed.
    std::optional<std::vector<uint8_t>> Read(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (auto message = parser_.Next()) return message;
            if (closed_ || parser_.Failed()) return std::nullopt;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd waiting{fd_, POLLIN, 0};
            if (poll(&waiting, 1, static_cast<int>(left.count())) <= 0) continue;
            uint8_t buffer[4096];
            const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                closed_ = true;
                continue;
            }
            parser_.Feed(std::span<const uint8_t>(buffer, static_cast<size_t>(n)));
        }
    }

    std::optional<NetApiReplyView> ReadReply(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        last_ = Read(timeout);
        if (!last_) return std::nullopt;
        return decode_reply(*last_);
    }

    // Sends and reads the reply: its result, or none without a reply.
    std::optional<int32_t> Result(std::vector<uint8_t> request,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        if (!Request(std::move(request))) return std::nullopt;
        auto reply = ReadReply(timeout);
        if (!reply) return std::nullopt;
        return reply->result;
    }

    // True when the server ended the connection within `timeout`.
    bool ClosedByServer(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        pollfd waiting{fd_, POLLIN, 0};
        if (poll(&waiting, 1, static_cast<int>(timeout.count())) <= 0) return false;
        uint8_t byte;
        return recv(fd_, &byte, 1, MSG_DONTWAIT) == 0;
    }

    const std::vector<uint8_t>& Last() const { return *last_; }

private:
    int fd_;
    uint32_t sequence_ = 0;
    MessageParser parser_{kNetApiClientMessageLimit};
    std::optional<std::vector<uint8_t>> last_;
    bool closed_ = false;
};

inline std::vector<uint8_t> register_request(uint32_t key) {
    // Any command part will do; the client library has no builder for it.
    _RPCMESSAGE message{};
    message.Cmd.kind = NETAPI_REQUEST;
    message.Cmd.size = kNetApiPart48;
    message.command = NETAPI_REGISTER;
    message.flags = kNetApiFlagDataToEnd;
    message.args[0] = key;
    const auto bytes = record_bytes(message);
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + kNetApiPart48);
}

inline std::vector<uint8_t> session_state_request(uint32_t display, uint32_t state) {
    return build_set_session_state(display, state);
}

// A notification as the tests look at it.
struct SeenNotification {
    uint32_t registration;
    uint32_t event;
    uint32_t station;
    uint32_t payload_type;
    size_t size;
    bool operator==(const SeenNotification&) const = default;
};

inline std::optional<SeenNotification> as_notification(const std::vector<uint8_t>& message) {
    if (message.size() < kNetApiNotifySize) return std::nullopt;
    auto header = record_from_bytes<NetApiNotification>(std::span(message).first(kNetApiNotifySize));
    if (!header || header->Cmd.kind != NETAPI_NOTIFY) return std::nullopt;
    return SeenNotification{header->registration_id, header->event, header->station_id, header->payload_type,
                            message.size()};
}

// The next `count` notifications; fewer when the stream ends, times out or
// brings something else.
inline std::vector<SeenNotification> read_notifications(RawClient& client, size_t count) {
    std::vector<SeenNotification> seen;
    while (seen.size() < count) {
        auto message = client.Read();
        if (!message) break;
        auto notification = as_notification(*message);
        if (!notification) break;
        seen.push_back(*notification);
    }
    return seen;
}

// The notifications up to and including a session's removal, each waited
// for up to `timeout`; fewer when the stream ends, times out or brings
// something else.
inline std::vector<SeenNotification> notifications_until_removed(RawClient& client,
                                                                 std::chrono::milliseconds timeout) {
    std::vector<SeenNotification> seen;
    while (auto message = client.Read(timeout)) {
        auto notification = as_notification(*message);
        if (!notification) break;
        seen.push_back(*notification);
        if (notification->event == NETAPI_EVENT_SESSION_REMOVED) break;
    }
    return seen;
}

// A session's life as a registrant sees it: added, started, stopped, removed.
inline std::vector<SeenNotification> session_life(uint32_t registration, uint32_t station) {
    const size_t with_record = kNetApiNotifySize + kSessionRecordSize;
    return {{registration, NETAPI_EVENT_SESSION_ADDED, station, kSessionRecordTag, with_record},
            {registration, NETAPI_EVENT_SESSION_STARTED, station, kSessionRecordTag, with_record},
            {registration, NETAPI_EVENT_SESSION_STOPPED, station, kSessionRecordTag, with_record},
            {registration, NETAPI_EVENT_SESSION_REMOVED, station, 0, kNetApiNotifySize}};
}
