// The client of the local request protocol. Each request is one synchronous
// transaction: send, then wait for the reply that carries the request's
// thread id and sequence number. Nothing is thrown and nothing is logged:
// every failure ends as a code (below) that is also kept as the last error.
// Result codes of the server pass through unchanged.
#pragma once

#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

constexpr int32_t kCliTcpNoMemory = 0x310008;        // a received message could not be held
constexpr int32_t kCliTcpBufferTooSmall = 0x310009;  // the value output holds the size needed
constexpr int32_t kCliTcpTimedOut = 0x310020;        // nothing readable within the reply time-out
constexpr int32_t kCliTcpNotConnected = 0x310021;    // also: five messages without the reply
constexpr int32_t kCliTcpSendFailed = 0x310022;      // the send failed without an errno
constexpr int32_t kCliTcpPeerClosed = 0x310024;
constexpr int32_t kCliTcpReceiveFailed = 0x310025;
constexpr int32_t kCliTcpMissingC = 0x310026;       // a 'Z' not followed by 'C'
constexpr int32_t kCliTcpSizeTooSmall = 0x310027;   // `Cmd.size` below 8
constexpr int32_t kCliTcpWrongKind = 0x310028;      // header bytes 0, 1, 3 are not 'Z', 'C', 0x36
constexpr int32_t kCliTcpBuildFailed = 1;           // the request could not be built
constexpr int32_t kCliTcpBadDisplayArguments = -1;  // SetDisplayNumber: nothing was sent

constexpr std::chrono::milliseconds kCliTcpReplyTimeout{20000};
// Messages read while waiting for one reply before giving up.
constexpr int kCliTcpMessagesPerReply = 5;
constexpr size_t kCliTcpAddressTextMax = 63;
constexpr size_t kCliTcpLocalNameMax = 107;
// The name of the parameterless ConnectLocal; its first character stands
// for the zero byte of an abstract name. No server listens on it.
constexpr char kCliTcpFixedLocalName[] = "#Halvermoot_NetApi_Socket";
static_assert(sizeof(kCliTcpFixedLocalName) - 1 == 25);

class CliTcp {
public:
    // `reply_timeout` bounds every single wait for readable data, not a
    // whole transaction.
    explicit CliTcp(std::chrono::milliseconds reply_timeout = kCliTcpReplyTimeout);
    virtual ~CliTcp();
    CliTcp(const CliTcp&) = delete;
    CliTcp& operator=(const CliTcp&) = delete;

    // IPv4 dotted address text (at most 63 characters) and port. False with
    // the errno kept as last error; an address or port that cannot be one
    // gives EINVAL.
    bool Connect(const char* address, int port);
    // An abstract-namespace UNIX stream socket; the name's first character
    // is replaced by the zero byte. At most 107 characters.
    bool ConnectLocal(const char* name);
    bool ConnectLocal();
    void Close();
    bool IsConnected() const;

    // Reference counting for clients shared between threads: the Release
    // that drops the last reference deletes the object.
    void AddRef();
    void Release();
    // The thread that Stop(true) waits for; it must be joinable and not be
    // joined elsewhere.
    void SetOwnerThread(pthread_t thread);
    // Closes the socket, waits for the owner thread when `join` is set and
    // it is another thread, then releases one reference.
    void Stop(bool join);

    int32_t LastError() const;

    // Stamps `request` (kind word, thread id, sequence number), sends it and
    // takes the matching reply: its result is answered, its value goes to
    // `*value` and its data into `buffer` when it fits `capacity`.
    int32_t Transact(std::span<uint8_t> request, uint32_t* value, void* buffer, uint32_t capacity,
                     uint32_t* data_length);

    int32_t CreateSession(uint32_t a48, uint32_t a52, uint32_t a56, uint32_t a60, const void* data, uint32_t length);
    int32_t SetSessionProgram(uint32_t station_id, const char* text, uint32_t length);
    int32_t StartSession(uint32_t kind, uint32_t key);
    int32_t StopSession(uint32_t kind, uint32_t key);
    // `link_pid` as for build_set_display_number.
    int32_t SetDisplayNumber(int32_t station_id, int32_t display_number, pid_t link_pid = 0);
    int32_t SetSessionState(uint32_t display_number, uint32_t state);
    int32_t Ping();
    int32_t GetSessionRecords(uint32_t list_flags, void* buffer, uint32_t capacity, uint32_t* data_length);
    int32_t GetSessionInfo(uint32_t display_number, void* buffer, uint32_t capacity);
    int32_t GetSessionProgram(uint32_t display_number, void* buffer, uint32_t capacity);
    int32_t SendDeprecated(uint32_t display_number, void* buffer, uint32_t capacity);
    int32_t SendCommand8194(uint32_t a, uint32_t b);
    int32_t SendCommand8194Ex(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
    int32_t SendCommand8199(uint32_t a, uint32_t b, const void* data, uint32_t length);
    int32_t SendCommand8202(uint32_t a, uint32_t b, uint32_t c, void* buffer, uint32_t capacity, uint32_t* data_length);
    int32_t SendCommand8204(uint32_t a, uint32_t b);
    int32_t SendCommand8208(uint32_t a, uint32_t b);
    int32_t SendCommand8209(const void* data, uint32_t length);
    int32_t SendCommand8210(const void* data, uint32_t length);

private:
    struct ReadOutcome;

    bool ConnectTo(int family, const void* address, socklen_t length);
    int32_t Exchange(std::span<uint8_t> request, uint32_t* value, void* buffer, uint32_t capacity,
                     uint32_t* data_length);
    ReadOutcome ReadMessage(int fd);
    // Transactions with no reply data of interest.
    int32_t TransactBuilt(std::optional<std::vector<uint8_t>> request, void* buffer = nullptr, uint32_t capacity = 0,
                          uint32_t* data_length = nullptr);
    int CurrentSocket() const;
    void CloseSocketLocked();
    void FinishClose();
    void SetLastError(int32_t error);

    sockaddr_in server_address_{};
    std::atomic<int32_t> last_error_ = 0;
    const std::chrono::milliseconds reply_timeout_;
    std::optional<pthread_t> owner_thread_;
    int references_ = 1;
    int socket_ = -1;
    // Set when Close ran while another thread was in a transaction: that
    // transaction closes the descriptor, so its number is never reused
    // under it.
    bool close_pending_ = false;
    mutable std::recursive_mutex socket_mutex_;       // the socket while it is closed or tested
    mutable std::recursive_mutex transaction_mutex_;  // one whole transaction
    uint32_t sequence_ = 0;
};
