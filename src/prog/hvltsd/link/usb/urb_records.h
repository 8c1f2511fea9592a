// The records exchanged with the remote USB host controller: the 28-byte
// transfer request it hands out (with the request's data behind it) and the
// 28-byte result written back; and the turning of one request into the
// message for the device.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "linkwire/usb_messages.h"

constexpr size_t kUrbRecordSize = 28;
using UrbRecord = std::array<uint8_t, kUrbRecordSize>;

// Request record fields.
constexpr size_t kUrbLengthOffset = 0;
constexpr size_t kUrbPipeOffset = 4;
constexpr size_t kUrbIdOffset = 8;
constexpr size_t kUrbSetupOffset = 20;
constexpr size_t kUrbSetupSize = 8;

// Pipe word: transfer type in bits 30 and 31, direction in bit 7, device
// address in bits 8 to 14, endpoint number in bits 15 to 18.
enum class UrbTransfer : uint32_t { kIsochronous = 0, kInterrupt = 1, kControl = 2, kBulk = 3 };
constexpr UrbTransfer UrbTransferOf(uint32_t pipe) { return static_cast<UrbTransfer>(pipe >> 30); }
constexpr bool UrbDirectionIn(uint32_t pipe) { return (pipe & 0x80) != 0; }
constexpr uint16_t UrbEndpointAddress(uint32_t pipe) {
    return static_cast<uint16_t>(((pipe >> 8) & 0x7F) | (((pipe >> 15) & 0xF) << 7));
}
constexpr uint32_t MakeUrbPipe(UrbTransfer transfer, bool in, uint32_t device, uint32_t endpoint) {
    return static_cast<uint32_t>(transfer) << 30 | (in ? 0x80u : 0u) | (device & 0x7F) << 8 | (endpoint & 0xF) << 15;
}

struct UrbRequest {
    uint32_t length = 0;
    uint32_t pipe = 0;
    uint32_t urb_id = 0;
    std::array<uint8_t, kUrbSetupSize> setup{};
};
UrbRequest ReadUrbRequest(const UrbRecord& record);
UrbRecord MakeUrbRequestRecord(const UrbRequest& request);

// The message for the device of one request and the `data` read with it,
// built into `out` (at least linkwire::kUsbMaxMessage bytes): its size, or 0
// when the request makes none (an isochronous transfer to the device, or a
// request that does not fit the data read with it).
size_t BuildUrbMessage(const UrbRequest& request, std::span<const uint8_t> data, uint8_t port, std::span<uint8_t> out);

// Result record: u32 value, u32 0, u32 URB id, u32 flag A, u32 flag B, 8 zero bytes.
struct UrbResult {
    uint32_t value = 0;
    uint32_t urb_id = 0;
    uint32_t flag_a = 0;
    uint32_t flag_b = 0;
};
UrbRecord MakeUrbResultRecord(const UrbResult& result);
UrbResult ReadUrbResultRecord(const UrbRecord& record);
