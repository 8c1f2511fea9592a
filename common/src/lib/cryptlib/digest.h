// MD5 (RFC 1321) and SHA-1 (FIPS 180-1) with the context layouts the link's
// cryptography is specified in. Written out here rather than wrapped so that
// Crypto++ stays an independent reference for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace cryptlib {

constexpr std::size_t kMd5DigestSize = 16;
constexpr std::size_t kSha1DigestSize = 20;
constexpr uint32_t kShaVariantSha1 = 1;

struct Md5Context {
    uint32_t state[4];
    uint32_t bit_count[2];  // low word first
    uint8_t block[64];
};
static_assert(sizeof(Md5Context) == 88);

struct ShaContext {
    uint32_t words[16];        // message words, filled big-endian
    uint32_t byte_count_low;   // low 29 bits of the byte count
    uint32_t byte_count_high;  // bits 29 and up
    uint32_t h[5];
    uint32_t variant;
    uint32_t word_index;     // 0..15
    uint32_t bytes_in_word;  // 0..3
};
static_assert(sizeof(ShaContext) == 26 * 4);

void Md5Init(Md5Context& context);
void Md5Update(Md5Context& context, std::span<const uint8_t> bytes);
void Md5Final(std::span<uint8_t, kMd5DigestSize> out, Md5Context& context);

void ShaInit(ShaContext& context, uint32_t variant = kShaVariantSha1);
void ShaUpdate(ShaContext& context, std::span<const uint8_t> bytes);
void ShaFinal(ShaContext& context, std::span<uint8_t, kSha1DigestSize> out);

void Sha1Digest(std::span<const uint8_t> bytes, std::span<uint8_t, kSha1DigestSize> out);

}  // namespace cryptlib
