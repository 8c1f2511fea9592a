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
#include "linkwire/byte_io.h"
#include "linkwire/handshake_messages.h"
#include "link/framing/slot_io.h"

// Commands of the control slot after the handshake.
constexpr uint32_t kCmdPing = 0x107;
constexpr uint32_t kCmdPong = 0x108;
constexpr uint32_t kCmdCriticalText = 0x10A;
constexpr uint32_t kCmdRelayedPropertyRequest = 0x10F;
constexpr uint32_t kCmdRelayedPropertyReply = 0x110;
constexpr uint32_t kCmdUsbAttach = 0x115;

constexpr size_t kCommandSize = 4;
// The server's PING body: the command and "Ping" with its zero.
constexpr char kServerPingText[] = "Ping";
constexpr uint32_t kServerPingBody = kCommandSize + sizeof kServerPingText;
static_assert(kServerPingBody == 9);
// Of a device PING only this much is kept and echoed.
constexpr size_t kMaxPingCopy = 4096;
constexpr time_t kServerPingInterval = 5;

// The station message queue: a long type, then at most this much data.
constexpr size_t kStationMessageData = 2104;
constexpr long kQueueToDevice = 1;    // a control body the link sends to the device
constexpr long kQueueToDaemon = 2;    // the unprotected body of a device 0x110
constexpr long kQueueUserStarted = 3; // the session's user name (USB redirection)
struct StationQueueMessage {
    long type;
    uint8_t data[kStationMessageData];
};
// Index-0 protection of a relayed request adds this much: three filler bytes and the count.
constexpr uint32_t kRelayedRequestOverhead = 4;

// The message of a critical text: header, 0x10A, the text and its zero.
inline std::vector<uint8_t> CriticalTextMessage(const char* text) {
    std::string_view view(text ? text : "");
    std::vector<uint8_t> body(kCommandSize + view.size() + 1, 0);
    linkwire::PutU32(body, 0, kCmdCriticalText);
    linkwire::PutBytes(body, kCommandSize, std::span(reinterpret_cast<const uint8_t*>(view.data()), view.size()));
    return linkwire::FrameControlMessage(body);
}

// Attaches a USB device that the device exports: its address and bus id.
using UsbAttachRunner = std::function<void(const std::string& peer_address, const std::string& bus_id)>;

// The control slot's state of one link. The receive thread calls
// HandleControlMessage, the link thread ControlTick.
class ControlChannel {
public:
    // `station_queue` is the queue id or -1 (nothing is relayed then).
    // `crypt` protects the relayed property messages; null until the
    // handshake has made it. `clock` gives the clock seconds.
    ControlChannel(SlotLink& link, cryptlib::CryptDataContext* crypt, int station_queue, UsbAttachRunner attach,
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
};

// Every control message from the device. Bodies too short for what their
// command carries are dropped.
void HandleControlMessage(ControlChannel& channel, std::span<uint8_t> body);

// The control work of the send loop, every 40 ms: server PING, stop
// request, PONG, one relayed queue message.
void ControlTick(ControlChannel& channel);

// Sends one control body through the link's framing; the bytes sent or -1.
ssize_t SendControlBody(SlotLink& link, std::span<const uint8_t> body);
