/*
 * Runs one connection on a detached reader thread, which accepts a peer if the mode asks for it,
 * feeds the received bytes to a parser, hands each complete message to the owner's callback and
 * closes the stream at the end. Other threads may send or stop meanwhile, but they only shut the
 * socket down: the close is left to the reader, so that the descriptor number can't be reused
 * under its recv(). The mutex guards the stream descriptor and the stopped flag, and is held for a
 * whole send so that messages don't mix. The channel must be owned by a shared_ptr before Start().
 */
#include "socket_channel.h"

#include <arpa/inet.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "netapi/message.h"
#include "netapi/message_parser.h"
#include "sys/accept_retry.h"
#include "sys/log.h"

namespace {

// Thread creation that fails for want of resources is tried again a few
// times, with growing pauses, instead of spinning.
constexpr int kThreadCreateTries = 5;
constexpr auto kThreadCreatePause = std::chrono::milliseconds(20);

// An oversized frame and a failed allocation are stored as the same value, so last_error_ alone
// doesn't tell them apart.
int stored_error(FrameError error) {
    switch (error) {
    case FrameError::kMissingC: return kChannelErrorMissingC;
    case FrameError::kSizeTooSmall: return kChannelErrorSizeTooSmall;
    case FrameError::kNoMemory:
    case FrameError::kSizeTooLarge: return kChannelErrorNoMemory;
    default: return kChannelErrorWrongKind;
    }
}

// 1500 ms becomes 1 s and 500000 us; the microseconds must stay below one million, or setsockopt()
// rejects the value.
timeval as_timeval(std::chrono::milliseconds span) {
    timeval value{};
    value.tv_sec = static_cast<time_t>(span.count() / 1000);
    value.tv_usec = static_cast<suseconds_t>((span.count() % 1000) * 1000);
    return value;
}

}  // namespace

SocketChannel::SocketChannel(EventCallback on_event, MessageCallback on_message, int listen_socket,
                             std::chrono::milliseconds send_timeout, std::shared_ptr<NetApiPeerLog> log)
    : on_event_(std::move(on_event)),
      on_message_(std::move(on_message)),
      listen_socket_(listen_socket),
      send_timeout_(send_timeout),
      log_(std::move(log)) {
    // The callback runs inside the constructor, when no shared_ptr owns the channel yet, so it
    // must not call shared_from_this() for this event.
    Raise(CHANNEL_CREATED);
}

SocketChannel::~SocketChannel() {
    if (listen_socket_ >= 0) close(listen_socket_);
    if (socket_ >= 0) close(socket_);
}

void SocketChannel::Raise(int event) {
    if (on_event_) on_event_(event, last_error_, *this);
}

bool SocketChannel::Start(SocketChannelMode mode) {
    if (thread_started_) return false;
    mode_ = mode;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // This heap copy carries the ownership into the new thread. ThreadMain takes it over, so it is
    // deleted here only when no thread came to be.
    auto* self = new std::shared_ptr<SocketChannel>(shared_from_this());
    int result = EAGAIN;
    for (int attempt = 1; attempt <= kThreadCreateTries; ++attempt) {
        pthread_t thread;
        result = pthread_create(&thread, &attributes, ThreadMain, self);
        // Only EAGAIN is worth another try. The pauses are 20, 40, 60, 80 and 100 ms, so a start
        // that keeps failing blocks the caller for about 300 ms.
        if (result != EAGAIN) break;
        std::this_thread::sleep_for(kThreadCreatePause * attempt);
    }
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        delete self;
        HV_LOG(LOG_LEVEL_ERROR, "Local request server: no reader thread (error %d)", result);
        return false;
    }
    thread_started_ = true;
    return true;
}

void* SocketChannel::ThreadMain(void* self) {
    std::unique_ptr<std::shared_ptr<SocketChannel>> channel(static_cast<std::shared_ptr<SocketChannel>*>(self));
    // An exception leaving a thread's start function would end the whole process; caught here, it
    // ends only this connection.
    try {
        (*channel)->Run();
    } catch (const std::exception& error) {
        HV_LOG(LOG_LEVEL_ERROR, "Local request connection failed: %s", error.what());
    } catch (...) {
        HV_LOG(LOG_LEVEL_ERROR, "Local request connection failed");
    }
    return nullptr;
}

void SocketChannel::Run() {
    Raise(CHANNEL_THREAD_STARTED);
    if (mode_ != CHANNEL_MODE_ACCEPT || AcceptConnection()) {
        ReadMessages();
        CloseStream();
    }
    Raise(CHANNEL_THREAD_ENDING);
}

bool SocketChannel::AcceptConnection() {
    Backoff backoff;
    for (;;) {
        socklen_t length = sizeof peer_;
        const int fd = accept4(listen_socket_, reinterpret_cast<sockaddr*>(&peer_), &length, SOCK_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            // Accept errors fall into three groups: try again at once, log and back off, or give
            // the listening socket up.
            if (accept_error_retried_silently(error)) continue;
            if (!accept_error_breaks_listener(error)) {
                // Out of descriptors or memory: the connection waits in the
                // backlog until a later try gets it.
                HV_LOG(LOG_LEVEL_ERROR, "Local request server: accept() returned -1 (%d)", error);
                backoff.Wait();
                continue;
            }
            last_error_ = error;
            close(listen_socket_);
            listen_socket_ = -1;
            Raise(CHANNEL_ACCEPT_FAILED);
            return false;
        }
        backoff.Reset();
        socklen_t local_length = sizeof local_;
        // The owner needs this address to look up the peer's socket, so it is filled in before
        // CHANNEL_ACCEPTED is raised.
        getsockname(fd, reinterpret_cast<sockaddr*>(&local_), &local_length);
        // A peer that stops reading holds a send at most this long.
        const timeval timeout = as_timeval(send_timeout_);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        {
            // The socket is stored before the event so that SetIdleTimeout() and Send() work from
            // the callback. The lock ends with this block because both take it again.
            std::lock_guard guard(mutex_);
            socket_ = fd;
        }
        last_error_ = 0;
        if (on_event_(CHANNEL_ACCEPTED, 0, *this)) break;
        std::lock_guard guard(mutex_);
        close(socket_);
        socket_ = -1;
    }
    close(listen_socket_);
    listen_socket_ = -1;
    return true;
}

void SocketChannel::ReadMessages() {
    MessageParser parser(kNetApiServerMessageLimit);
    uint8_t buffer[4096];
    int fd;
    {
        // One copy is enough for the whole loop, as only this thread closes the socket; Stop()
        // wakes the recv() by a shutdown.
        std::lock_guard guard(mutex_);
        fd = socket_;
    }
    for (;;) {
        const ssize_t received = recv(fd, buffer, sizeof buffer, 0);
        if (received < 0 && errno == EINTR) continue;
        // An expired receive time-out shows up as EAGAIN. A registered peer may stay silent, so
        // its read just starts over.
        if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && idle_timeout_.count() > 0) {
            if (registered_) continue;
            log_throttled(log_->idle_connections, LOG_LEVEL_WARN,
                          "Local request connection from %s closed: idle for %lld ms without registering",
                          PeerText().c_str(), static_cast<long long>(idle_timeout_.count()));
            last_error_ = ETIMEDOUT;
            break;
        }
        if (received <= 0) {
            last_error_ = received == 0 ? 0 : errno;
            break;
        }
        // One recv() may bring several messages or a piece of one, so the parser is drained after
        // each feed, before its failure is looked at.
        parser.Feed(std::span<const uint8_t>(buffer, static_cast<size_t>(received)));
        while (std::optional<std::vector<uint8_t>> message = parser.Next()) on_message_(*message, *this);
        if (parser.Failed()) {
            last_error_ = stored_error(parser.Error());
            log_throttled(log_->bad_frames, LOG_LEVEL_ERROR, "Local request connection from %s closed: %s",
                          PeerText().c_str(), frame_error_text(parser.Error()));
            break;
        }
    }
    Raise(CHANNEL_CLOSED);
}

void SocketChannel::CloseStream() {
    std::lock_guard guard(mutex_);
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
}

bool SocketChannel::Send(std::span<const uint8_t> bytes) {
    std::lock_guard guard(mutex_);
    if (socket_ < 0 || stopped_) return false;
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE for the
        // process.
        const ssize_t n = send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                char address[INET_ADDRSTRLEN] = "?";
                inet_ntop(AF_INET, &peer_.sin_addr, address, sizeof address);
                log_throttled(log_->stalled_peers, LOG_LEVEL_ERROR, "Local request client %s does not read: dropped",
                              address);
            }
            // Half a message leaves the stream out of step: end it.
            stopped_ = true;
            shutdown(socket_, SHUT_RDWR);
            return false;
        }
        // The kernel may take only part of the bytes. The send time-out applies to each call, so
        // it starts over whenever the peer makes room.
        sent += static_cast<size_t>(n);
    }
    return true;
}

void SocketChannel::Stop() {
    std::lock_guard guard(mutex_);
    stopped_ = true;
    if (socket_ >= 0) shutdown(socket_, SHUT_RDWR);
}

// Does nothing before a socket exists, so the earliest useful moment is the CHANNEL_ACCEPTED
// callback. The value is kept only if the kernel took it.
void SocketChannel::SetIdleTimeout(std::chrono::milliseconds timeout) {
    std::lock_guard guard(mutex_);
    if (socket_ < 0 || timeout.count() <= 0) return;
    const timeval value = as_timeval(timeout);
    if (setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) == 0) idle_timeout_ = timeout;
}

std::string SocketChannel::PeerText() const {
    if (PeerIsLoopback() && peer_socket_) return "user " + std::to_string(peer_socket_->uid);
    char address[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &peer_.sin_addr, address, sizeof address);
    return address;
}

ConnectionOwner SocketChannel::Owner() const {
    // Root comes first: its peers have a record too and would otherwise count as user 0 against a
    // share.
    if (PeerIsRoot()) return {ConnectionOwner::Kind::kRoot, 0};
    if (!PeerIsLoopback()) return {ConnectionOwner::Kind::kAddress, peer_.sin_addr.s_addr};
    if (peer_socket_) return {ConnectionOwner::Kind::kUser, peer_socket_->uid};
    // Peers on this host whose user is unknown share one share, whichever
    // loopback address each connects from.
    return {ConnectionOwner::Kind::kAddress, htonl(INADDR_LOOPBACK)};
}

bool SocketChannel::PeerIsLoopback() const { return (ntohl(peer_.sin_addr.s_addr) >> 24) == 127; }
