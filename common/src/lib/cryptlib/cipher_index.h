// The cipher index (0..3) of a channel or record and what it selects: RC5
// rounds, chaining mode and the check-byte rule. Check bytes are a truncated
// MD5 over the data followed by the key.
#pragma once

#include "cryptlib/status.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace cryptlib {

constexpr unsigned kMaxCipherIndex = 3;
constexpr std::size_t kCheckLimitNone = SIZE_MAX;

struct CipherIndexParams {
    unsigned rc5_rounds;
    unsigned chaining_mode;   // 1 or 3; 0 for an index above 3
    std::size_t check_bytes;  // C: 0 means no check
    std::size_t check_limit;  // L: bytes of data and of key that enter the check
};

// An index above 3 has no rounds and no check.
CipherIndexParams CipherIndexInfo(unsigned cipher_index);

// Writes the C check bytes of the index into out (which must hold them).
CryptStatus ComputeCheckBytes(std::span<uint8_t> out, std::span<const uint8_t> data, std::span<const uint8_t> key,
                              unsigned cipher_index);

// 0 when expected holds the check bytes of data and key (always for an index
// without check), else kCryptFailure. The comparison takes the same time
// wherever the first difference lies.
CryptStatus VerifyCheckBytes(std::span<const uint8_t> expected, std::span<const uint8_t> data,
                             std::span<const uint8_t> key, unsigned cipher_index);

}  // namespace cryptlib
