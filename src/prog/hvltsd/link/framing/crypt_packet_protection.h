// Packet protection of the framing over the connection's crypto context.
#pragma once

#include "cryptlib/crypt_context.h"
#include "link/framing/packet_protection.h"

// Forwards the framing's requests to cryptlib with the one context it was built on and keeps no
// other state of its own.
class CryptPacketProtection : public PacketProtection {
public:
    explicit CryptPacketProtection(cryptlib::CryptDataContext& context) : context_(context) {}

    std::optional<uint32_t> Overhead(uint32_t length, int cipher_index) override;
    bool Protect(std::span<uint8_t> out, std::span<const uint8_t> payload, uint32_t overhead,
                 int cipher_index) override;
    std::optional<size_t> Unprotect(std::span<uint8_t> body, int cipher_index) override;

private:
    // Borrowed, not owned: the context must outlive this object.
    cryptlib::CryptDataContext& context_;
};
