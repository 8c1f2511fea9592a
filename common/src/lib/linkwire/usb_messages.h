// The USB slot's messages ("HTSXHCI "): what the link sends for each port
// (hello, port ready, one message per transfer request) and what the device
// answers (attach, detach, results). Little-endian; shared by the server's
// link and the device.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "linkwire/byte_io.h"

namespace linkwire {

// Link to device.
constexpr uint16_t kUsbHello = 64;
constexpr uint16_t kUsbPortReady = 16;
constexpr uint16_t kUsbBulkOut = 138;
constexpr uint16_t kUsbControl = 139;
constexpr uint16_t kUsbBulkIn = 140;
constexpr uint16_t kUsbInterrupt = 141;
constexpr uint16_t kUsbIsochronousIn = 142;
// Device to link.
constexpr uint16_t kUsbAttach = 128;
constexpr uint16_t kUsbAttachOther = 129;
constexpr uint16_t kUsbDetach = 131;
constexpr uint16_t kUsbResult = 132;
constexpr uint16_t kUsbResultFlagB = 133;
constexpr uint16_t kUsbStatus = 134;

// The channel version word that enables the redirection: 2.4.
constexpr uint32_t kUsbRedirectionVersion = 0x00020004;
constexpr std::size_t kUsbPorts = 3;
// Data of one transfer, both ways.
constexpr std::size_t kUsbMaxTransfer = 65536;

constexpr std::size_t kUsbHelloSize = 18;
constexpr std::size_t kUsbMessageSize = 33;  // port ready and the fixed transfer messages
constexpr std::size_t kUsbTrailerSize = 17;  // zero bytes behind a transfer message's fields
constexpr uint32_t kUsbHelloWord = 1;
constexpr uint32_t kUsbPortReadyWord = 4;
constexpr uint32_t kUsbControlWord = 17;
constexpr uint8_t kUsbPortMark = 255;
constexpr std::size_t kUsbIsoDescriptorSize = 16;

// Field offsets.
constexpr std::size_t kUsbTypeOffset = 0;
constexpr std::size_t kUsbIdOffset = 4;  // u32 URB id, port in bits 30 and 31
constexpr std::size_t kUsbPortOffset = 8;
constexpr std::size_t kUsbPortMarkOffset = 9;
constexpr std::size_t kUsbEndpointOffset = 10;
constexpr std::size_t kUsbLengthOffset = 12;  // n, or the status value of kUsbStatus
constexpr std::size_t kUsbDataOffset = 16;
constexpr std::size_t kUsbControlLengthOffset = 24;
constexpr std::size_t kUsbControlDirectionOffset = 28;
constexpr std::size_t kUsbIsoCountOffset = 16;
constexpr std::size_t kUsbIsoLengthOffset = 28;
constexpr std::size_t kUsbIsoDescriptorsOffset = 36;
// The largest message the link builds: an isochronous one whose descriptors
// fill a whole transfer's data.
constexpr std::size_t kUsbMaxMessage = kUsbIsoDescriptorsOffset + kUsbMaxTransfer + kUsbTrailerSize;

constexpr int kUsbPortShift = 30;
constexpr uint32_t kUsbPortBits = 0xC0000000u;
// Bits 29 to 31 are cleared before a device's URB id goes to the driver.
constexpr uint32_t kUsbIdBits = 0x1FFFFFFFu;

// Zeroes the first `size` bytes of `out`; a shorter buffer is an error.
inline void ClearUsbMessage(std::span<uint8_t> out, std::size_t size) {
    if (out.size() < size) throw std::out_of_range("linkwire: USB message beyond the end of the buffer");
    std::fill_n(out.begin(), size, uint8_t{0});
}

constexpr uint32_t UsbPortOfWord(uint32_t word) { return word >> kUsbPortShift; }
constexpr uint32_t UsbWordWithPort(uint32_t word, uint32_t port) { return word | (port << kUsbPortShift); }

// Builders write into `out` (at least the returned size) and return the size.
inline std::size_t PutUsbHello(std::span<uint8_t> out) {
    ClearUsbMessage(out, kUsbHelloSize);
    PutU16(out, kUsbTypeOffset, kUsbHello);
    PutU32(out, kUsbIdOffset, kUsbHelloWord);
    return kUsbHelloSize;
}

inline std::size_t PutUsbPortReady(std::span<uint8_t> out, uint8_t port) {
    ClearUsbMessage(out, kUsbMessageSize);
    PutU16(out, kUsbTypeOffset, kUsbPortReady);
    PutU32(out, kUsbIdOffset, kUsbPortReadyWord);
    out[kUsbPortOffset] = port;
    out[kUsbPortMarkOffset] = kUsbPortMark;
    return kUsbMessageSize;
}

// The head of the transfer messages; zeroes the `size` bytes of the message first.
inline void PutUsbTransferHead(std::span<uint8_t> out, std::size_t size, uint16_t type, uint32_t urb_id, uint8_t port,
                               uint16_t endpoint) {
    ClearUsbMessage(out, size);
    PutU16(out, kUsbTypeOffset, type);
    PutU32(out, kUsbIdOffset, urb_id);
    out[kUsbPortOffset] = port;
    out[kUsbPortMarkOffset] = kUsbPortMark;
    PutU16(out, kUsbEndpointOffset, endpoint);
}

// What a device's USB message asks of the link.
struct DeviceUsbMessage {
    enum class Kind { kIgnored, kMalformed, kAttach, kDetach, kResult, kStatus };
    Kind kind = Kind::kIgnored;
    uint16_t type = 0;
    uint32_t port = 0;              // attach and detach: u8 at 8; else bits 30 and 31 of the word at 4
    uint32_t urb_id = 0;            // bits 29 to 31 cleared
    uint32_t value = 0;             // n of a result, the status value
    bool flag_b = false;            // kUsbResultFlagB
    std::span<const uint8_t> data;  // a result's n bytes, inside the body
};

// Reads a device's message. Bodies too short for their fields, and results
// whose n exceeds a transfer or the bytes behind it, are kMalformed. Types
// the link does not act on are kIgnored.
inline DeviceUsbMessage ReadDeviceUsbMessage(std::span<const uint8_t> body) {
    using Kind = DeviceUsbMessage::Kind;
    DeviceUsbMessage message;
    message.kind = Kind::kMalformed;
    if (!GetU16(body, kUsbTypeOffset, message.type)) return message;
    if (message.type == kUsbAttach || message.type == kUsbAttachOther || message.type == kUsbDetach) {
        if (body.size() <= kUsbPortOffset) return message;
        message.port = body[kUsbPortOffset];
        message.kind = message.type == kUsbDetach ? Kind::kDetach : Kind::kAttach;
        return message;
    }
    if (message.type != kUsbResult && message.type != kUsbResultFlagB && message.type != kUsbStatus) {
        message.kind = Kind::kIgnored;
        return message;
    }
    uint32_t word = 0;
    if (!GetU32(body, kUsbIdOffset, word) || !GetU32(body, kUsbLengthOffset, message.value)) return message;
    message.port = UsbPortOfWord(word);
    message.urb_id = word & kUsbIdBits;
    if (message.type == kUsbStatus) {
        message.kind = Kind::kStatus;
        return message;
    }
    if (message.value > kUsbMaxTransfer || !FitsIn(body.size(), kUsbDataOffset, message.value)) return message;
    message.data = body.subspan(kUsbDataOffset, message.value);
    message.flag_b = message.type == kUsbResultFlagB;
    message.kind = Kind::kResult;
    return message;
}

// The device's messages, as a device builds them.
inline std::vector<uint8_t> UsbPortMessage(uint16_t type, uint8_t port) {
    std::vector<uint8_t> body(kUsbMessageSize, 0);
    PutU16(body, kUsbTypeOffset, type);
    body[kUsbPortOffset] = port;
    body[kUsbPortMarkOffset] = kUsbPortMark;
    return body;
}

// `urb_word`: the URB id with the port in bits 30 and 31, as the link sent it.
inline std::vector<uint8_t> UsbResultMessage(uint32_t urb_word, std::span<const uint8_t> data, bool flag_b = false) {
    std::vector<uint8_t> body(kUsbDataOffset + data.size() + kUsbTrailerSize, 0);
    PutU16(body, kUsbTypeOffset, flag_b ? kUsbResultFlagB : kUsbResult);
    PutU32(body, kUsbIdOffset, urb_word);
    PutU32(body, kUsbLengthOffset, static_cast<uint32_t>(data.size()));
    PutBytes(body, kUsbDataOffset, data);
    return body;
}

inline std::vector<uint8_t> UsbStatusMessage(uint32_t urb_word, uint32_t value) {
    std::vector<uint8_t> body(kUsbMessageSize, 0);
    PutU16(body, kUsbTypeOffset, kUsbStatus);
    PutU32(body, kUsbIdOffset, urb_word);
    PutU32(body, kUsbLengthOffset, value);
    return body;
}

}  // namespace linkwire
