// Result codes of the session cryptography.
#pragma once

#include <cstdint>

namespace cryptlib {

using CryptStatus = uint32_t;

constexpr CryptStatus kCryptSuccess = 0;
constexpr CryptStatus kCryptFailure = 0xC0000001;  // also a check mismatch
constexpr CryptStatus kCryptInvalidParameter = 0xC000000D;
constexpr CryptStatus kCryptNoResources = 0xC000009A;  // no key-pair slot free

}  // namespace cryptlib
