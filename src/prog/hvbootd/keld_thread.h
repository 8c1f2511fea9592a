// The boot image protocol's worker: one UDP socket, a receive loop on its own
// thread, and one reply datagram at most per request, sent from the address
// the request came to.
#pragma once

#include <netinet/in.h>

#include <array>
#include <chrono>
#include <cstdint>

#include "boot_request.h"
#include "boot_wire.h"
#include "peer_guard.h"
#include "sys/log_throttle.h"
#include "work_thrd.h"

class CMyApp;

struct KeldSettings {
    uint16_t port = kBootPort;       // 0: any free port (tests)
    in_addr_t address = INADDR_ANY;  // network order; tests keep to loopback
    uint32_t replies_per_source = kDefaultRepliesPerSource;
    // Room for a boot storm of hundreds of devices asking at once.
    int receive_buffer_bytes = 4 << 20;
};

class CKeldThread : public CWorkThrd {
public:
    explicit CKeldThread(CMyApp* owner, KeldSettings settings = {});
    ~CKeldThread() override;

    // Clears the running flag, wakes the receive loop, joins it, then closes
    // the socket: a close alone would leave the loop blocked.
    bool Stop() override;
    virtual int GetSocket() const;

    // Creates the socket, binds it (failure logged; the worker then receives
    // nothing) and turns on IP_PKTINFO; true when the socket exists with it.
    bool OpenSocket();
    void CloseSocket();
    // The port the socket is bound to; 0 when it is not.
    uint16_t BoundPort() const { return ntohs(bound_.sin_port); }

    // Answers one datagram that arrived at `local_address` (network order).
    void Dispatch(const BootRequest& request, const sockaddr_in& peer, uint32_t local_address);
    void SendBlock(const BootRequest& request, const sockaddr_in& peer, uint32_t local_address);
    void PatchBootBlock(std::span<uint8_t, kBootBlockBytes> data, uint32_t local_address);
    // The current boot sequence number, 600 to 5999; advances it.
    uint32_t NextSequence();
    void SendServerInfo(const sockaddr_in& peer, uint32_t local_address);
    bool FillServerEntry(BootEntry& entry, uint32_t local_address) const;
    void SendImageList(const sockaddr_in& peer, uint32_t local_address);
    // Under the lock: one datagram from `local_address` (when known) to the
    // peer, unless the peer has had its replies for this second. -1 without
    // sending when the socket is closed or the limit is reached.
    int SendTo(const void* data, size_t length, const sockaddr_in& peer, uint32_t local_address);

protected:
    int Run() override;

private:
    // One recvmsg; the received length, or -1. `local_address` is the
    // address the datagram was sent to.
    ssize_t Receive(sockaddr_in& peer, uint32_t& local_address);
    void BackOffAfterError(int error);

    CMyApp* const owner_;
    const KeldSettings settings_;
    std::array<uint8_t, kBootRequestMaxBytes> buffer_{};
    int socket_ = -1;
    sockaddr_in bound_{};
    uint32_t sequence_ = kBootSequenceFirst;
    ReplyLimiter limiter_;
    const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    unsigned receive_errors_ = 0;
    LogThrottle error_log_{std::chrono::seconds(10)};
};
