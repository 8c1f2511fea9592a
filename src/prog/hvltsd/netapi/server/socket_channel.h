// One connection of the local request server: a stream socket with its own
// detached reader thread that cuts the stream into messages and hands each
// to its owner, and a send path that never waits on a peer for long.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "connection_shares.h"
#include "peer_log.h"
#include "peer_socket.h"

// What a channel tells its owner.
enum SocketChannelEvent {
    CHANNEL_CONNECTED = 1,
    CHANNEL_ACCEPTED = 2,
    CHANNEL_THREAD_STARTED = 3,
    CHANNEL_THREAD_ENDING = 4,
    CHANNEL_CREATED = 5,
    CHANNEL_DESTROYED = 6,
    CHANNEL_CLOSED = 7,
    CHANNEL_CONNECT_FAILED = 8,
    CHANNEL_ACCEPT_FAILED = 9,
};

enum SocketChannelMode {
    CHANNEL_MODE_NONE = 1,
    CHANNEL_MODE_ACCEPT = 2,
};

// Stored errors of a failed stream (besides errno values).
constexpr int kChannelErrorMissingC = 32;
constexpr int kChannelErrorSizeTooSmall = 33;
constexpr int kChannelErrorWrongKind = 34;
constexpr int kChannelErrorNoMemory = 35;

class SocketChannel : public std::enable_shared_from_this<SocketChannel> {
public:
    // For CHANNEL_ACCEPTED the answer says whether the connection is taken;
    // a refused one is closed and the channel accepts again. Other events
    // ignore the answer.
    using EventCallback = std::function<bool(int event, int error, SocketChannel& channel)>;
    using MessageCallback = std::function<void(std::span<const uint8_t> message, SocketChannel& channel)>;

    // `listen_socket`: for accepting channels, a descriptor of the server's
    // listening socket that the channel owns and closes (a duplicate, so
    // that the server closing its own never leaves a reused number here).
    // `log` takes the lines about what the peer does.
    SocketChannel(EventCallback on_event, MessageCallback on_message, int listen_socket,
                  std::chrono::milliseconds send_timeout, std::shared_ptr<NetApiPeerLog> log);
    ~SocketChannel();
    SocketChannel(const SocketChannel&) = delete;
    SocketChannel& operator=(const SocketChannel&) = delete;

    // Starts the reader thread (detached; it keeps the channel alive while
    // it runs). False when it exists already or cannot be created after a
    // few tries.
    bool Start(SocketChannelMode mode);

    // The whole of `bytes` or nothing useful: a peer that takes nothing for
    // the send time-out is cut off, and its reader thread then ends.
    bool Send(std::span<const uint8_t> bytes);
    // Ends the connection: the reader thread sees the stream end, raises
    // CHANNEL_CLOSED and closes the socket itself.
    void Stop();

    // Connections that may idle get this receive time-out: one with no
    // bytes for that long is closed unless it ever registered for events.
    void SetIdleTimeout(std::chrono::milliseconds timeout);
    void MarkRegistered() { registered_ = true; }

    bool PeerIsLoopback() const;
    // "user <uid>" for a peer on this host, else its address (for log lines).
    std::string PeerText() const;
    const sockaddr_in& Peer() const { return peer_; }
    // This end's own address, as the peer sees it as its remote one.
    const sockaddr_in& Local() const { return local_; }
    // The kernel's record of the peer socket when the peer is on this host;
    // set while CHANNEL_ACCEPTED is raised, before any message is read.
    void SetPeerSocket(std::optional<PeerSocket> peer) { peer_socket_ = peer; }
    const std::optional<PeerSocket>& PeerSocketRecord() const { return peer_socket_; }
    // A peer on this host whose socket root created.
    bool PeerIsRoot() const { return PeerIsLoopback() && peer_socket_ && peer_socket_->uid == 0; }
    // Whose share of the server's connections this one takes: the user's on
    // this host, else its address's.
    ConnectionOwner Owner() const;
    int LastError() const { return last_error_; }

private:
    static void* ThreadMain(void* self);
    void Run();
    bool AcceptConnection();
    void ReadMessages();
    void Raise(int event);
    void CloseStream();

    EventCallback on_event_;
    MessageCallback on_message_;
    int listen_socket_;
    std::chrono::milliseconds send_timeout_;
    std::shared_ptr<NetApiPeerLog> log_;
    SocketChannelMode mode_ = CHANNEL_MODE_NONE;
    sockaddr_in peer_{};
    sockaddr_in local_{};
    std::optional<PeerSocket> peer_socket_;
    int last_error_ = 0;  // written by the reader thread only
    bool thread_started_ = false;
    std::chrono::milliseconds idle_timeout_{0};  // 0: may idle for ever
    std::atomic<bool> registered_{false};

    mutable std::mutex mutex_;  // the stream socket and every send
    int socket_ = -1;
    bool stopped_ = false;
};
