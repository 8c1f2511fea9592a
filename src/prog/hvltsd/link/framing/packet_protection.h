// What the framing needs from the session cryptography to protect the
// bodies of data slots whose channel asked for it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

class PacketProtection {
public:
    virtual ~PacketProtection() = default;
    // Bytes that protection adds to a payload of `length` bytes at the
    // cipher index; nullopt while protection is not available.
    virtual std::optional<uint32_t> Overhead(uint32_t length, int cipher_index) = 0;
    // Writes the protected form of `payload` into `out`, which holds exactly
    // payload.size() + overhead bytes; false on failure.
    virtual bool Protect(std::span<uint8_t> out, std::span<const uint8_t> payload, uint32_t overhead,
                         int cipher_index) = 0;
    // Checks and unprotects `body` in place; the payload length (the payload
    // then starts at body[0]), or nullopt when the check fails.
    virtual std::optional<size_t> Unprotect(std::span<uint8_t> body, int cipher_index) = 0;
};
