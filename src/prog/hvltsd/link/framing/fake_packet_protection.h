// A stand-in for the session cryptography's packet protection: a 4-byte
// check ("CHK" and the cipher index) in front of the payload, XORed with
// 0x5A. Enough to tell protected from plain bodies and to fail a check.
#pragma once

#include <cstring>

#include "link/framing/packet_protection.h"

class FakePacketProtection : public PacketProtection {
public:
    static constexpr uint32_t kOverhead = 4;

    std::optional<uint32_t> Overhead(uint32_t, int) override {
        if (!enabled) return std::nullopt;
        return kOverhead;
    }

    bool Protect(std::span<uint8_t> out, std::span<const uint8_t> payload, uint32_t overhead,
                 int cipher_index) override {
        if (overhead != kOverhead || out.size() != payload.size() + kOverhead) return false;
        memcpy(out.data(), "CHK", 3);
        out[3] = static_cast<uint8_t>(cipher_index);
        for (size_t i = 0; i < payload.size(); ++i) out[kOverhead + i] = payload[i] ^ 0x5A;
        return true;
    }

    std::optional<size_t> Unprotect(std::span<uint8_t> body, int cipher_index) override {
        if (body.size() < kOverhead || memcmp(body.data(), "CHK", 3) != 0 || body[3] != cipher_index) {
            return std::nullopt;
        }
        size_t length = body.size() - kOverhead;
        for (size_t i = 0; i < length; ++i) body[i] = body[kOverhead + i] ^ 0x5A;
        return length;
    }

    bool enabled = true;
};
