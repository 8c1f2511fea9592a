// The control slot once the handshake is over: pings both ways, critical
// texts, property requests relayed between the daemon (through the station's
// message queue) and the device, and the device's USB attach request.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "cryptlib/crypt_context.h"
#include "link/framing/slot_io.h"

// Of a device PING only this much is kept and echoed.
constexpr size_t kMaxPingCopy = 4096;
constexpr time_t kServerPingInterval = 5;

// Index-0 protection of a relayed request adds this much: three filler bytes and the count.
constexpr uint32_t kRelayedRequestOverhead = 4;

// Attaches a USB device that the device exports: its address and bus id.
using UsbAttachRunner = std::function<void(const std::string& peer_address, const std::string& bus_id)>;

// The control slot's state of one link. The receive thread calls
// HandleControlMessage, the link thread ControlTick.
class ControlChannel {
public:
    // `station_queue` is the queue id or -1 (nothing is relayed then).
    // `crypt` protects the relayed property messages; null until the
    // handshake has made it. `clock` gives the clock seconds.
    ControlChannel(
        SlotLink& link, cryptlib::CryptDataContext* crypt, int station_queue, UsbAttachRunner attach,
        std::string peer_address, std::function<time_t()> clock = [] { return time(nullptr); });

    SlotLink& link;
    cryptlib::CryptDataContext* crypt;
    int station_queue;
    UsbAttachRunner attach;
    std::string peer_address;
    std::function<time_t()> clock;

    // The device PING waiting for its PONG; handed from the receive thread
    // to the link thread under the mutex.
    std::mutex ping_mutex;
    bool ping_waiting = false;
    std::vector<uint8_t> waiting_ping;

    bool ticked = false;
    time_t last_ping = 0;

    // Told the user's name when the daemon reports that the session's user
    // part has started; while unset, those reports stay queued.
    std::function<void(const std::string& user)> user_started;
};

// Every control message from the device. Bodies too short for what their
// command carries are dropped.
void HandleControlMessage(ControlChannel& channel, std::span<uint8_t> body);

// The control work of the send loop, every 40 ms: server PING, stop
// request, PONG, one relayed queue message.
void ControlTick(ControlChannel& channel);

// Sends one control body through the link's framing; the bytes sent or -1.
ssize_t SendControlBody(SlotLink& link, std::span<const uint8_t> body);
