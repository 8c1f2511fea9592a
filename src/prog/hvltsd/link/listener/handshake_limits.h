// The two bounds on devices in their handshake. A link process gives up a
// handshake that has not finished within its time limit; the listener starts
// no more link processes while the limit of links in their handshake is
// reached. A link reports the end of its handshake by closing its end of a
// pipe that the listener made for it (its exit closes it too), so the
// listener needs no signal and no shared state to count them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The link's end of its report pipe, beside the device socket.
constexpr int kLinkReportFd = 4;

// Why a new connection gets no link process.
enum class GateRefusal { kNone, kAll, kAddress };

// Listener side: the read ends of the pipes of links still in their
// handshake, each with its peer's IPv4 address (network order; 0 when
// unknown). Besides the limit for all links, each address has a limit of its
// own, so that one host cannot hold every place with silent connections.
class HandshakeGate {
public:
    HandshakeGate(size_t limit, size_t per_address_limit) : limit_(limit), per_address_limit_(per_address_limit) {}
    ~HandshakeGate();
    HandshakeGate(const HandshakeGate&) = delete;
    HandshakeGate& operator=(const HandshakeGate&) = delete;

    // Whether a new connection from `address` must be refused, and for which limit.
    GateRefusal Check(uint32_t address);
    // The same, but while only the limit for all links refuses, waits up to
    // `wait` for a link to report: in a burst of devices places come free
    // within moments. The limit of one address refuses at once.
    GateRefusal CheckWaiting(uint32_t address, std::chrono::milliseconds wait);
    // The write end of a new link's report pipe (the caller passes it on and
    // closes it), or nullopt with errno when no pipe could be made.
    std::optional<int> OpenReport(uint32_t address);
    // Links counted as in their handshake, after dropping those that reported.
    size_t Pending();
    size_t Limit() const { return limit_; }
    size_t PerAddressLimit() const { return per_address_limit_; }

private:
    struct Waiting {
        int fd;
        uint32_t address;
    };
    // Closes the pipes of links that reported, waiting up to `wait_ms` for
    // the first when none has yet (a signal shortens the wait).
    void DropReported(int wait_ms = 0);
    size_t limit_;
    size_t per_address_limit_;
    std::vector<Waiting> read_ends_;
};

// Link side: closes the report pipe (once; later calls do nothing).
void ReportHandshakeDone();
// Takes the report pipe over at the start of the link process, when there is one.
void AdoptHandshakeReport(int fd);

// Link side: ends a handshake that takes longer than `seconds` by shutting
// the reading side of the socket, so that the blocked read fails and the
// device still receives the error text.
class HandshakeTimer {
public:
    HandshakeTimer(int socket, int seconds);
    ~HandshakeTimer();  // stops the watch
    HandshakeTimer(const HandshakeTimer&) = delete;
    HandshakeTimer& operator=(const HandshakeTimer&) = delete;

    // Ends the watch; true when the time limit had already cut the handshake short.
    bool Stop();

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool stopped_ = false;
    bool expired_ = false;
    std::thread watch_;
};
