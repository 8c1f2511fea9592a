#include "cryptlib/chaining.h"

#include "cryptlib/cipher_index.h"

#include <crypto++/misc.h>

#include <cstring>
#include <optional>

namespace cryptlib {
namespace {

constexpr std::size_t kHalfBlock = kRc5BlockSize / 2;

struct ChainLayout {
    std::span<uint8_t> buffer;
    std::size_t block_count;
    std::size_t full_length;
    std::size_t remainder;
};

// The layout of a chaining request, or none when the request does not fit its
// buffer or names an index above 3.
std::optional<ChainLayout> CheckRequest(std::span<uint8_t> buffer, unsigned cipher_index, std::size_t block_count,
                                        std::size_t block_size, std::size_t full_length, std::size_t remainder) {
    const bool valid = cipher_index <= kMaxCipherIndex && block_size == kRc5BlockSize && block_count != 0 &&
                       block_count <= buffer.size() / kRc5BlockSize && full_length == block_count * kRc5BlockSize &&
                       remainder <= buffer.size() && buffer.size() - remainder >= full_length;
    if (!valid) return std::nullopt;
    return ChainLayout{buffer, block_count, full_length, remainder};
}

// W: the first and last half blocks of [0, F) form one block.
void WrapStep(const CryptoPP::BlockTransformation& cipher, const ChainLayout& l) {
    uint8_t block[kRc5BlockSize];
    uint8_t* head = l.buffer.data();
    uint8_t* tail = l.buffer.data() + l.full_length - kHalfBlock;
    std::memcpy(block, head, kHalfBlock);
    std::memcpy(block + kHalfBlock, tail, kHalfBlock);
    cipher.ProcessBlock(block);
    std::memcpy(head, block, kHalfBlock);
    std::memcpy(tail, block + kHalfBlock, kHalfBlock);
    CryptoPP::SecureWipeArray(block, kRc5BlockSize);
}

void BlocksFrom(const CryptoPP::BlockTransformation& cipher, uint8_t* start, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) cipher.ProcessBlock(start + i * kRc5BlockSize);
}

// M: the c - 1 blocks between the two halves of the wrap block.
void MiddleStep(const CryptoPP::BlockTransformation& cipher, const ChainLayout& l) {
    BlocksFrom(cipher, l.buffer.data() + kHalfBlock, l.block_count - 1);
}

// A: the c blocks of [0, F).
void WholeStep(const CryptoPP::BlockTransformation& cipher, const ChainLayout& l) {
    BlocksFrom(cipher, l.buffer.data(), l.block_count);
}

// R: the c blocks of the last F bytes, so the remainder gets covered too.
void RemainderStep(const CryptoPP::BlockTransformation& cipher, const ChainLayout& l) {
    if (l.remainder != 0) BlocksFrom(cipher, l.buffer.data() + l.remainder, l.block_count);
}

// W and M touch disjoint bytes, so the same order undoes them as does them.
void WrapAndMiddle(const CryptoPP::BlockTransformation& cipher, const ChainLayout& l, unsigned mode) {
    WrapStep(cipher, l);
    MiddleStep(cipher, l);
    if (mode == 3) {
        WholeStep(cipher, l);
        WrapStep(cipher, l);
        MiddleStep(cipher, l);
    }
}

}  // namespace

namespace {

template <typename Direction>
std::unique_ptr<Direction> NewRc5(std::span<const uint8_t> key, unsigned cipher_index) {
    if (cipher_index > kMaxCipherIndex) return nullptr;
    return std::make_unique<Direction>(key.data(), key.size(), CipherIndexInfo(cipher_index).rc5_rounds);
}

}  // namespace

std::unique_ptr<CryptoPP::RC5::Encryption> NewRc5Encryption(std::span<const uint8_t> key, unsigned cipher_index) {
    return NewRc5<CryptoPP::RC5::Encryption>(key, cipher_index);
}

std::unique_ptr<CryptoPP::RC5::Decryption> NewRc5Decryption(std::span<const uint8_t> key, unsigned cipher_index) {
    return NewRc5<CryptoPP::RC5::Decryption>(key, cipher_index);
}

CryptStatus ChainEncrypt(const CryptoPP::BlockTransformation& cipher, std::span<uint8_t> buffer, unsigned cipher_index,
                         std::size_t block_count, std::size_t block_size, std::size_t full_length,
                         std::size_t remainder) {
    const auto layout = CheckRequest(buffer, cipher_index, block_count, block_size, full_length, remainder);
    if (!layout) return kCryptFailure;
    WrapAndMiddle(cipher, *layout, CipherIndexInfo(cipher_index).chaining_mode);
    RemainderStep(cipher, *layout);
    return kCryptSuccess;
}

// The remainder step goes first: it was the last one applied.
CryptStatus ChainDecrypt(const CryptoPP::BlockTransformation& cipher, std::span<uint8_t> buffer, unsigned cipher_index,
                         std::size_t block_count, std::size_t block_size, std::size_t full_length,
                         std::size_t remainder) {
    const auto layout = CheckRequest(buffer, cipher_index, block_count, block_size, full_length, remainder);
    if (!layout) return kCryptFailure;
    RemainderStep(cipher, *layout);
    WrapAndMiddle(cipher, *layout, CipherIndexInfo(cipher_index).chaining_mode);
    return kCryptSuccess;
}

}  // namespace cryptlib
