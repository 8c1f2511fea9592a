// RC5-32 laid over a buffer of any length of at least one block: the wrap,
// middle, whole and remainder steps of the link's block chaining, and the
// RC5 objects with the rounds of each cipher index.
#pragma once

#include "cryptlib/status.h"

#include <crypto++/rc5.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace cryptlib {

constexpr std::size_t kRc5BlockSize = 8;
constexpr std::size_t kRc5KeySize = 16;

// RC5 objects keyed with key and running the rounds of the cipher index;
// null for an index above 3. Crypto++ wipes their key schedules when they go.
std::unique_ptr<CryptoPP::RC5::Encryption> NewRc5Encryption(std::span<const uint8_t> key, unsigned cipher_index);
std::unique_ptr<CryptoPP::RC5::Decryption> NewRc5Decryption(std::span<const uint8_t> key, unsigned cipher_index);

// buffer holds full_length + remainder bytes; full_length = block_count *
// block_size, block_size 8, block_count at least 1. Anything else, or an index
// above 3, is refused with kCryptFailure before a byte changes.
CryptStatus ChainEncrypt(const CryptoPP::BlockTransformation& cipher, std::span<uint8_t> buffer, unsigned cipher_index,
                         std::size_t block_count, std::size_t block_size, std::size_t full_length,
                         std::size_t remainder);
CryptStatus ChainDecrypt(const CryptoPP::BlockTransformation& cipher, std::span<uint8_t> buffer, unsigned cipher_index,
                         std::size_t block_count, std::size_t block_size, std::size_t full_length,
                         std::size_t remainder);

}  // namespace cryptlib
