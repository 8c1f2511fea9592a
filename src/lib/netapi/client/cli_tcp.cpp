/*
 * Exchanges requests and replies with a server over one stream socket, TCP or local, one
 * transaction at a time. Transact holds transaction_mutex_ for the whole exchange: it sends the
 * stamped request, then reads messages until one carries the same sequence number and thread id.
 * socket_mutex_ covers the descriptor, the pending close, the reference count and the owner
 * thread. Close may come from another thread, and then leaves closing the descriptor to the
 * running transaction. An error that leaves the stream in the middle of a message closes the
 * socket, and a new connect is needed.
 */
#include "netapi/client/cli_tcp.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>

#include "netapi/message.h"
#include "netapi/message_parser.h"
#include "netapi/reply.h"
#include "netapi/request_builder.h"

namespace {

enum class Wait { kReadable, kTimedOut, kFailed };

// poll, not select: select cannot watch descriptors above 1023.
Wait wait_readable(int fd, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    // Set once, so that a signal interrupting poll does not lengthen the wait.
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd watched{fd, POLLIN, 0};
        // The clamp turns a passed deadline into 0, one look without blocking; a negative number
        // would wait without end.
        const int ready = poll(&watched, 1, static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT_MAX)));
        // Hang-up and errors count as readable: the receive tells which.
        if (ready > 0) return Wait::kReadable;
        if (ready == 0) return Wait::kTimedOut;
        if (errno != EINTR) return Wait::kFailed;
    }
}

int32_t frame_error_code(FrameError error) {
    switch (error) {
    case FrameError::kMissingC: return kCliTcpMissingC;
    case FrameError::kSizeTooSmall: return kCliTcpSizeTooSmall;
    case FrameError::kWrongMarks: return kCliTcpWrongKind;
    // A frame above the client's limit is one it will not hold.
    case FrameError::kSizeTooLarge:
    case FrameError::kNoMemory: return kCliTcpNoMemory;
    case FrameError::kNone: break;
    }
    return kCliTcpReceiveFailed;
}

// 0, or the send's errno (kCliTcpSendFailed when it left none).
int32_t send_all(int fd, std::span<const uint8_t> bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // Cleared so that the value returned below can only come from this send.
        errno = 0;
        // MSG_NOSIGNAL turns a send to a closed connection into an EPIPE error instead of a
        // SIGPIPE, which would by default end the process.
        const ssize_t count = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return count < 0 && errno != 0 ? errno : kCliTcpSendFailed;
        sent += static_cast<size_t>(count);
    }
    return 0;
}

}  // namespace

// What ReadMessage hands to Exchange: a whole message with error 0, or an error code together with
// the news whether the connection can still be used.
struct CliTcp::ReadOutcome {
    int32_t error = 0;
    std::vector<uint8_t> message;
    // False once the stream can no longer be trusted to begin a message at
    // the next byte, or the connection is gone.
    bool stream_in_step = true;

    static ReadOutcome Failure(int32_t error, bool stream_in_step) {
        ReadOutcome outcome;
        outcome.error = error;
        outcome.stream_in_step = stream_in_step;
        return outcome;
    }
};

CliTcp::CliTcp(std::chrono::milliseconds reply_timeout) : reply_timeout_(reply_timeout) {}

CliTcp::~CliTcp() {
    // Only the socket mutex is taken, so no transaction may still be running when the object goes.
    std::lock_guard socket_lock(socket_mutex_);
    CloseSocketLocked();
    last_error_ = 0;
}

bool CliTcp::Connect(const char* address, int port) {
    sockaddr_in server{};
    server.sin_family = AF_INET;
    if (!address || strnlen(address, kCliTcpAddressTextMax + 1) > kCliTcpAddressTextMax || port <= 0 || port > 65535 ||
        inet_pton(AF_INET, address, &server.sin_addr) != 1) {
        std::lock_guard transaction(transaction_mutex_);
        // A refused address still ends the old connection, as a failed attempt in ConnectTo does.
        Close();
        SetLastError(EINVAL);
        return false;
    }
    server.sin_port = htons(static_cast<uint16_t>(port));
    // ConnectTo and Close lock this mutex again on the same thread, so it has to be a recursive
    // one.
    std::lock_guard transaction(transaction_mutex_);
    server_address_ = server;
    return ConnectTo(AF_INET, &server, sizeof server);
}

bool CliTcp::ConnectLocal(const char* name) {
    sockaddr_un local{};
    local.sun_family = AF_UNIX;
    // A null name gets length 0 and is refused with the empty one.
    const size_t length = name ? strnlen(name, kCliTcpLocalNameMax + 1) : 0;
    static_assert(kCliTcpLocalNameMax < sizeof local.sun_path);
    if (length == 0 || length > kCliTcpLocalNameMax) {
        std::lock_guard transaction(transaction_mutex_);
        Close();
        SetLastError(EINVAL);
        return false;
    }
    std::memcpy(local.sun_path, name, length);
    // The zero replaces the first character of the name, so names that differ only there reach the
    // same socket. The length passed on counts no terminating zero, because in an abstract name
    // each counted byte is part of the name.
    local.sun_path[0] = '\0';  // abstract namespace
    return ConnectTo(AF_UNIX, &local, static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length));
}

bool CliTcp::ConnectLocal() { return ConnectLocal(kCliTcpFixedLocalName); }

bool CliTcp::ConnectTo(int family, const void* address, socklen_t length) {
    // No transaction may run on the socket that is replaced.
    std::lock_guard transaction(transaction_mutex_);
    Close();
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SetLastError(errno);
        return false;
    }
    const int on = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        connect(fd, static_cast<const sockaddr*>(address), length) != 0) {
        // Saved before the close, which may change errno.
        const int error = errno;
        close(fd);
        SetLastError(error);
        return false;
    }
    // The descriptor is published only once connected. The socket mutex is not held during
    // connect, so IsConnected does not have to wait for a slow server.
    std::lock_guard socket_lock(socket_mutex_);
    socket_ = fd;
    SetLastError(0);
    return true;
}

void CliTcp::Close() {
    std::lock_guard socket_lock(socket_mutex_);
    if (socket_ < 0) return;
    // Transactions take transaction_mutex_ first and socket_mutex_ second, the reverse of the
    // order here. Waiting for the lock could therefore deadlock, and so it is only tried.
    std::unique_lock transaction(transaction_mutex_, std::try_to_lock);
    if (transaction.owns_lock()) {
        CloseSocketLocked();
        return;
    }
    // A transaction on another thread waits on this descriptor: the
    // shutdown wakes it, and it closes the descriptor when it ends.
    shutdown(socket_, SHUT_RDWR);
    // From now on IsConnected is false and CurrentSocket gives -1. The descriptor itself stays
    // open, so its number cannot be given to another file while the transaction still uses it.
    close_pending_ = true;
}

bool CliTcp::IsConnected() const {
    std::lock_guard socket_lock(socket_mutex_);
    return socket_ >= 0 && !close_pending_;
}

// The caller holds socket_mutex_. Without an open socket this only resets the state.
void CliTcp::CloseSocketLocked() {
    if (socket_ >= 0) {
        shutdown(socket_, SHUT_RDWR);
        close(socket_);
    }
    socket_ = -1;
    close_pending_ = false;
}

void CliTcp::FinishClose() {
    std::lock_guard socket_lock(socket_mutex_);
    if (close_pending_) CloseSocketLocked();
}

int CliTcp::CurrentSocket() const {
    std::lock_guard socket_lock(socket_mutex_);
    return close_pending_ ? -1 : socket_;
}

void CliTcp::AddRef() {
    std::lock_guard socket_lock(socket_mutex_);
    ++references_;
}

void CliTcp::Release() {
    {
        // The block ends before the delete, since the guard would otherwise unlock a mutex that is
        // already destroyed.
        std::lock_guard socket_lock(socket_mutex_);
        if (--references_ > 0) return;
        owner_thread_.reset();
    }
    delete this;
}

void CliTcp::SetOwnerThread(pthread_t thread) {
    std::lock_guard socket_lock(socket_mutex_);
    owner_thread_ = thread;
}

void CliTcp::Stop(bool join) {
    // The close comes before the join, because a thread waiting for a reply would otherwise hold
    // up the join until its timeout.
    Close();
    std::optional<pthread_t> owner;
    {
        std::lock_guard socket_lock(socket_mutex_);
        // Copied under the lock but joined without it, as the ending thread may itself need
        // socket_mutex_.
        owner = owner_thread_;
    }
    if (join && owner && !pthread_equal(*owner, pthread_self())) pthread_join(*owner, nullptr);
    // This may delete the object, so the caller must not use it after Stop unless it holds a
    // reference of its own.
    Release();
}

int32_t CliTcp::LastError() const { return last_error_; }

void CliTcp::SetLastError(int32_t error) { last_error_ = error; }

int32_t CliTcp::Transact(std::span<uint8_t> request, uint32_t* value, void* buffer, uint32_t capacity,
                         uint32_t* data_length) {
    if (data_length) *data_length = 0;
    std::lock_guard transaction(transaction_mutex_);
    const int32_t result = Exchange(request, value, buffer, capacity, data_length);
    // Carries out a Close that arrived during the exchange, while the transaction mutex still
    // keeps the next transaction out.
    FinishClose();
    SetLastError(result);
    return result;
}

int32_t CliTcp::Exchange(std::span<uint8_t> request, uint32_t* value, void* buffer, uint32_t capacity,
                         uint32_t* data_length) {
    // The number is used up even when the call fails, so a late reply to this request does not
    // match the next one.
    const uint32_t sequence = sequence_++;
    const uint32_t thread_id = static_cast<uint32_t>(gettid());
    if (!stamp_request(request, thread_id, sequence)) return kCliTcpBuildFailed;
    const int fd = CurrentSocket();
    if (fd < 0) return kCliTcpNotConnected;

    if (const int32_t send_error = send_all(fd, request); send_error != 0) {
        // Part of the request may be on its way: the server's stream is out of step.
        std::lock_guard socket_lock(socket_mutex_);
        CloseSocketLocked();
        return send_error;
    }
    // A null buffer has no room, so a reply with data ends in kCliTcpBufferTooSmall and no copy to
    // null is tried.
    if (!buffer) capacity = 0;
    // The count limits how many foreign messages are skipped, so a steady flow of notifications
    // cannot keep the caller here for good.
    for (int read = 0; read < kCliTcpMessagesPerReply; ++read) {
        ReadOutcome outcome = ReadMessage(fd);
        if (outcome.error != 0) {
            // Reading on from the middle of a message would parse garbage;
            // later calls answer kCliTcpNotConnected instead.
            if (!outcome.stream_in_step) {
                std::lock_guard socket_lock(socket_mutex_);
                CloseSocketLocked();
            }
            return outcome.error;
        }
        // Notifications and late replies of timed-out transactions.
        const std::optional<NetApiReplyView> reply = decode_reply(outcome.message);
        if (!reply || reply->sequence != sequence || reply->thread_id != thread_id) continue;

        if (value) *value = reply->value;
        if (data_length) *data_length = reply->data_size;
        if (reply->data_size > 0) {
            if (reply->data_size > capacity) {
                // The caller learns the size needed in place of the reply's value. The message has
                // been read whole, so the connection stays usable.
                if (value) *value = reply->data_size;
                return kCliTcpBufferTooSmall;
            }
            std::memcpy(buffer, reply->data.data(), reply->data.size());
        }
        return reply->result;
    }
    return kCliTcpNotConnected;
}

CliTcp::ReadOutcome CliTcp::ReadMessage(int fd) {
    // A new parser for each message works because the reads below stop at the message's end and
    // leave nothing over.
    MessageParser parser(kNetApiClientMessageLimit);
    std::array<uint8_t, 4096> chunk;
    for (;;) {
        if (std::optional<std::vector<uint8_t>> message = parser.Next()) {
            ReadOutcome outcome;
            outcome.message = std::move(*message);
            return outcome;
        }
        // The timeout starts again for each read, so it limits the silence between pieces, not the
        // time for the whole message.
        switch (wait_readable(fd, reply_timeout_)) {
        case Wait::kReadable: break;
        // Nothing of a message read yet: a late reply can still be told
        // apart by a later transaction.
        case Wait::kTimedOut: return ReadOutcome::Failure(kCliTcpTimedOut, !parser.InMessage());
        case Wait::kFailed: return ReadOutcome::Failure(kCliTcpReceiveFailed, false);
        }
        // Never more than the parser wants, so no byte of the next message is taken.
        const size_t wanted = std::min(parser.Wanted(), chunk.size());
        // If poll reported data that is then not there, this returns at once and the loop waits
        // again, instead of blocking past the timeout.
        const ssize_t received = recv(fd, chunk.data(), wanted, MSG_DONTWAIT);
        // A Close on another thread also shows up here: after its shutdown, recv returns 0 once
        // nothing is left to read.
        if (received == 0) return ReadOutcome::Failure(kCliTcpPeerClosed, false);
        if (received < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return ReadOutcome::Failure(kCliTcpReceiveFailed, false);
        }
        parser.Feed(std::span<const uint8_t>(chunk.data(), static_cast<size_t>(received)));
        // After a framing error the start of the next message is unknown, so the stream counts as
        // out of step.
        if (parser.Failed()) return ReadOutcome::Failure(frame_error_code(parser.Error()), false);
    }
}
