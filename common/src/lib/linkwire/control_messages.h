// The control slot's messages once the handshake is over: pings both ways,
// the critical text, the relayed property request and reply, and the
// device's USB attach request. Shared by the server's link and the device.
#pragma once

#include "linkwire/byte_io.h"
#include "linkwire/handshake_messages.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace linkwire {

constexpr uint32_t kCmdPing = 0x107;
constexpr uint32_t kCmdPong = 0x108;
constexpr uint32_t kCmdCriticalText = 0x10A;
// The property request is handshake_messages.h's kCmdPropertyRequest (0x10F).
constexpr uint32_t kCmdPropertyReply = 0x110;
constexpr uint32_t kCmdUsbAttach = 0x115;

constexpr std::size_t kCommandSize = 4;
// The server's PING body: the command and "Ping" with its zero.
constexpr char kServerPingText[] = "Ping";
constexpr uint32_t kServerPingBody = kCommandSize + sizeof kServerPingText;
static_assert(kServerPingBody == 9);

// The message of a critical text: header, 0x10A, the text and its zero.
inline std::vector<uint8_t> CriticalTextMessage(const char* text) {
    std::string_view view(text ? text : "");
    std::vector<uint8_t> body(kCommandSize + view.size() + 1, 0);
    PutU32(body, 0, kCmdCriticalText);
    PutBytes(body, kCommandSize, std::span(reinterpret_cast<const uint8_t*>(view.data()), view.size()));
    return FrameControlMessage(body);
}

}  // namespace linkwire
