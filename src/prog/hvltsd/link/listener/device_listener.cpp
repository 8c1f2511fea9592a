#include "link/listener/device_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>

#include "link/listener/handshake_limits.h"
#include "link/listener/link_spawn.h"
#include "link/session/link_settings.h"
#include "link_registry.h"
#include "sys/accept_retry.h"
#include "sys/log.h"
#include "sys/log_throttle.h"
#include "sys/sync.h"

namespace {

// Room for a burst of devices: connections that do not fit are dropped by
// the kernel, and the device's TCP tries again only a second later.
constexpr int kListenBacklog = 128;
// How long a new connection may wait for a place when every place of the
// handshake limit is taken, before it is refused.
constexpr std::chrono::milliseconds kPlaceWait{500};
// A host that keeps connecting while it is refused gets one line per interval.
constexpr std::chrono::seconds kRefusalLogInterval{10};

[[noreturn]] void end_daemon() {
    // Other threads still run: no static destructors under them.
    _exit(1);
}

int open_listening_socket() {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        HV_LOG(LOG_LEVEL_FAULT, "socket() returned %d", -1);
        end_daemon();
    }
    int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(listener, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(kDeviceLinkPort);
    if (int result = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address); result != 0) {
        HV_LOG(LOG_LEVEL_FAULT, "bind() returned %d", result);
        end_daemon();
    }
    if (int result = listen(listener, kListenBacklog); result != 0) {
        HV_LOG(LOG_LEVEL_FAULT, "listen returned %d", result);
        end_daemon();
    }
    return listener;
}

// The peer's IPv4 address in network order, 0 when it is none.
uint32_t peer_address(const sockaddr_storage& peer) {
    return peer.ss_family == AF_INET ? reinterpret_cast<const sockaddr_in&>(peer).sin_addr.s_addr : 0;
}

void log_refusal(LogThrottle& throttle, const HandshakeGate& gate, GateRefusal refusal, uint32_t address) {
    unsigned long suppressed = 0;
    if (!throttle.Allow(suppressed)) return;
    char more[64] = "";
    if (suppressed > 0) snprintf(more, sizeof more, " (%lu more refused before)", suppressed);
    if (refusal == GateRefusal::kAll) {
        HV_LOG(LOG_LEVEL_ERROR, "%zu devices are in their handshake; a new connection is refused%s", gate.Limit(),
               more);
        return;
    }
    char text[INET_ADDRSTRLEN] = "unknown ip";
    in_addr in{address};
    if (address) inet_ntop(AF_INET, &in, text, sizeof text);
    HV_LOG(LOG_LEVEL_ERROR, "%zu devices of %s are in their handshake; a new connection is refused%s",
           gate.PerAddressLimit(), text, more);
}

}  // namespace

void StartDeviceListener(LinkProcessRegistry& registry) {
    pthread_t thread;
    if (int error = pthread_create(&thread, nullptr, SocketListenerThread, &registry); error != 0) {
        HV_LOG(LOG_LEVEL_ERROR, "pthread_create (SocketListenerThread) returned error (%d)", error);
        return;
    }
    pthread_detach(thread);
}

void* SocketListenerThread(void* registry) {
    LinkProcessRegistry& link_processes = *static_cast<LinkProcessRegistry*>(registry);
    // Everything is ready before the port listens: from then on this thread
    // waits in accept.
    const DeviceLinkSettings settings = ReadDeviceLinkSettings();
    HandshakeGate gate(static_cast<size_t>(settings.handshake_limit),
                       static_cast<size_t>(settings.handshake_limit_per_address));
    LogThrottle refusals(kRefusalLogInterval);
    Backoff backoff;
    int listener = open_listening_socket();
    for (;;) {
        sockaddr_storage peer{};
        socklen_t peer_size = sizeof peer;
        int device = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &peer_size, SOCK_CLOEXEC);
        if (device < 0) {
            int error = errno;
            if (accept_error_retried_silently(error)) continue;
            if (accept_error_breaks_listener(error)) {
                HV_LOG(LOG_LEVEL_FAULT, "accept() returned -1 (%d)", error);
                end_daemon();
            }
            // Out of descriptors or memory, or a network error on the new
            // connection: a later try may succeed, so keep the listener.
            HV_LOG(LOG_LEVEL_ERROR, "accept() returned -1 (%d)", error);
            backoff.Wait();
            continue;
        }
        const uint32_t address = peer_address(peer);
        if (GateRefusal refusal = gate.CheckWaiting(address, kPlaceWait); refusal != GateRefusal::kNone) {
            // Devices that never finish their handshake must not use up the host.
            log_refusal(refusals, gate, refusal, address);
            close(device);
            continue;
        }
        // Without descriptors to spare the device still gets its link, only
        // uncounted: its handshake's own time limit bounds it.
        std::optional<int> report = gate.OpenReport(address);
        if (!report) HV_LOG(LOG_LEVEL_ERROR, "pipe() returned -1 (%d): the handshake is not counted", errno);
        pid_t child = StartLinkProcess(device, report.value_or(-1), link_processes);
        // Linux frees the descriptor even when close reports EINTR; closing
        // again could hit a descriptor another thread has just opened.
        close(device);
        if (report) close(*report);
        if (child < 0) {
            HV_LOG(LOG_LEVEL_FAULT, "cannot fork");
            backoff.Wait();
            continue;
        }
        backoff.Reset();
    }
}
