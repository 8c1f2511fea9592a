// Reading and writing framed messages on the device socket once the
// session's slot table is known.
#pragma once

#include <chrono>

#include "sys/log_throttle.h"

#include <sys/types.h>

#include <cstdint>
#include <span>

#include "link/framing/packet_protection.h"
#include "link/framing/slot_roles.h"

struct LinkState;

constexpr std::chrono::seconds kPeerFaultLogInterval{1};

// The device socket with what framing needs around it.
struct SlotLink {
    LinkState& state;
    int socket = -1;
    SlotTable slots;
    PacketProtection* protection = nullptr;  // needed only by slots with kSlotProtected
    // Lines about what the device sends (dropped bodies, failed checks).
    LogThrottle peer_faults{kPeerFaultLogInterval};
};

// Logs a line about something the device can repeat at will, at most once
// per interval of the link, with the count of the lines held back since.
void LogPeerFault(SlotLink& link, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Receives the unprotected bodies of the announced slots (the receive thread
// calls it; video, stream and Kite bodies never arrive here).
class SlotDispatcher {
public:
    virtual ~SlotDispatcher() = default;
    virtual void OnSlotMessage(ChannelRole role, std::span<uint8_t> body) = 0;
};

// Sends one message: a SlotHeader (filled by the caller) with its body
// directly behind it. Protects the body when its slot asks for it. Returns
// the bytes sent (short when the peer stopped taking data) or -1.
ssize_t SendSlotMessage(SlotLink& link, std::span<const uint8_t> message, int send_flags = 0);

// Reads exactly buffer.size() bytes; buffer.size(), or -1 after a log line.
// A signal interrupts the wait for good once the link's running flag is 0.
ssize_t ReadBytes(LinkState& state, int socket, std::span<uint8_t> buffer);

// Why the receive loop ended.
enum class ReceiveEnd { kStopped, kConnectionLost, kOversized, kAllocationFailed, kUnknownSlot, kBodyLost };

// Reads and dispatches messages while the running flag is 1.
ReceiveEnd ReceiveSlotMessages(SlotLink& link, SlotDispatcher& dispatcher);

// The receive thread's body: records the receive pid, runs the loop, then
// clears the running flag and the receive pid so that the link stops.
void threadKeldRecv(SlotLink& link, SlotDispatcher& dispatcher);
