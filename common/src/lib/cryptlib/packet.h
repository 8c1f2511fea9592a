// Packet protection of data-slot bodies (and of the index-0 property
// messages on the control slot) once the handshake has enabled it.
#pragma once

#include "cryptlib/crypt_context.h"
#include "cryptlib/status.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace cryptlib {

constexpr uint32_t kNoPacketOverhead = 0xFFFFFFFF;
constexpr uint8_t kPacketMarker = 0x20;
constexpr uint8_t kPacketMarkerMask = 0xE0;
constexpr uint8_t kPacketFillerMask = 0x1F;

// Bytes protection adds to a payload of len bytes: index 0 -> filler count
// + 1 (2 to 9); indexes 1 to 3 -> check bytes + filler + 1, or
// kNoPacketOverhead while packet protection is not enabled.
uint32_t PacketOverhead(const CryptDataContext& context, std::size_t len, unsigned cipher_index);

// Protects payload into out (overhead + payload size bytes) in the
// server-to-device form. overhead comes from PacketOverhead; for index 0 any
// value of 2 to 9 that rounds the body to whole blocks will do.
CryptStatus ProtectPacket(CryptDataContext& context, std::span<uint8_t> out, std::span<const uint8_t> payload,
                          uint32_t overhead, unsigned cipher_index);

// Unprotects the first length bytes of body, a device-to-server body, in
// place: on success the payload lies at the start of body and length is its
// size. A failed body must be dropped whatever body and length hold.
CryptStatus UnprotectPacket(CryptDataContext& context, std::span<uint8_t> body, int32_t& length, unsigned cipher_index);

}  // namespace cryptlib
