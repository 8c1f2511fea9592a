/*
 * Adapts cryptlib's packet calls to the framing's interface, turning its status codes and sentinel
 * value into bool and optional results.
 */
#include "link/framing/crypt_packet_protection.h"

#include "cryptlib/packet.h"

std::optional<uint32_t> CryptPacketProtection::Overhead(uint32_t length, int cipher_index) {
    uint32_t overhead = cryptlib::PacketOverhead(context_, length, static_cast<unsigned>(cipher_index));
    if (overhead == cryptlib::kNoPacketOverhead) return std::nullopt;
    return overhead;
}

bool CryptPacketProtection::Protect(std::span<uint8_t> out, std::span<const uint8_t> payload, uint32_t overhead,
                                    int cipher_index) {
    return cryptlib::ProtectPacket(context_, out, payload, overhead, static_cast<unsigned>(cipher_index)) ==
           cryptlib::kCryptSuccess;
}

std::optional<size_t> CryptPacketProtection::Unprotect(std::span<uint8_t> body, int cipher_index) {
    // The length is handed over as a signed 32-bit value, so a larger body is refused before the
    // cast could change it.
    if (body.size() > INT32_MAX) return std::nullopt;
    int32_t length = static_cast<int32_t>(body.size());
    // length goes in as the body size and is read back as the payload size, so a negative value
    // counts as failure.
    if (cryptlib::UnprotectPacket(context_, body, length, static_cast<unsigned>(cipher_index)) !=
            cryptlib::kCryptSuccess ||
        length < 0) {
        return std::nullopt;
    }
    return static_cast<size_t>(length);
}
