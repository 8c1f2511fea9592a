// The boot image protocol's request datagram as it was received: a checked
// copy of at most 2048 bytes. Fields, or parts of fields, past the received
// length read as zero, and the name of a named-file request never reaches
// past the received bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "boot_wire.h"

class BootRequest {
public:
    // Copies the first kBootRequestMaxBytes of `datagram`.
    explicit BootRequest(std::span<const uint8_t> datagram);

    size_t Length() const { return length_; }
    uint32_t Offset() const { return Word(kBootRequestOffsetAt); }
    uint32_t Type() const { return Word(kBootRequestTypeAt); }
    // Signed in file names.
    int32_t Number() const { return static_cast<int32_t>(Word(kBootRequestNumberAt)); }
    // The bytes from offset 12 up to the first zero byte or the end of what
    // was received; empty for a shorter datagram.
    std::string_view Name() const;

private:
    uint32_t Word(size_t at) const;

    std::array<uint8_t, kBootRequestMaxBytes> bytes_{};
    size_t length_ = 0;
};
