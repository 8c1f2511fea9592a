/*
 * Computes MD5 piece by piece in a context the caller owns: Md5Init sets the starting state,
 * Md5Update gathers bytes and compresses each full 64-byte block, and Md5Final pads, writes the
 * digest and wipes the context. The bit count doubles as the fill position of the block, so the
 * two cannot drift apart. After Md5Final a context must go through Md5Init again before it takes
 * more bytes.
 */
#include "cryptlib/digest.h"

#include "byteorder/little_endian.h"

#include <crypto++/misc.h>

#include <cstring>

namespace cryptlib {
namespace {

constexpr uint32_t kShift[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                                 14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                                 4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};

// floor(abs(sin(i + 1)) * 2^32)
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// n must lie between 1 and 31, because shifting a 32-bit value by 32 is undefined; the values in
// kShift run from 4 to 23.
uint32_t RotateLeft(uint32_t x, uint32_t n) { return (x << n) | (x >> (32 - n)); }

void Transform(uint32_t state[4], const uint8_t block[64]) {
    uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
        m[i] = byteorder::load_le32(block + 4 * i);
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        // Index of the message word for this step. The multipliers 5, 3 and 7 are odd, so each
        // group of 16 steps reads every word once in its own order: steps 16 to 19 take words 1,
        // 6, 11 and 0.
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        const uint32_t next = b + RotateLeft(a + f + kSine[i] + m[g], kShift[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    // The message words are a copy of the input, which can be key material, so they must not stay
    // on the stack.
    CryptoPP::SecureWipeArray(m, 16);
}

}  // namespace

void Md5Init(Md5Context& context) {
    context.state[0] = 0x67452301;
    context.state[1] = 0xefcdab89;
    context.state[2] = 0x98badcfe;
    context.state[3] = 0x10325476;
    context.bit_count[0] = context.bit_count[1] = 0;
    std::memset(context.block, 0, sizeof(context.block));
}

void Md5Update(Md5Context& context, std::span<const uint8_t> bytes) {
    // Taken before the count moves on: after 70 bytes the count is 560 bits, and 560 / 8 mod 64
    // gives position 6.
    std::size_t filled = (context.bit_count[0] >> 3) & 63;
    const uint64_t bits = (uint64_t(context.bit_count[1]) << 32 | context.bit_count[0]) + (uint64_t(bytes.size()) << 3);
    context.bit_count[0] = uint32_t(bits);
    context.bit_count[1] = uint32_t(bits >> 32);
    for (uint8_t byte : bytes) {
        context.block[filled++] = byte;
        if (filled == 64) {
            Transform(context.state, context.block);
            filled = 0;
        }
    }
}

void Md5Final(std::span<uint8_t, kMd5DigestSize> out, Md5Context& context) {
    uint8_t length[8];
    // The length is saved, low byte first, before padding, because the padding also runs through
    // Md5Update and raises the count.
    for (int i = 0; i < 8; ++i) length[i] = uint8_t(context.bit_count[i / 4] >> (8 * (i % 4)));
    const std::size_t filled = (context.bit_count[0] >> 3) & 63;
    // Pads to 56 mod 64 so that the 8 length bytes end a block. At least one byte is needed for
    // 0x80: 55 filled bytes take 1, while 56 take 64 and spill into another block.
    const std::size_t pad = filled < 56 ? 56 - filled : 120 - filled;
    static constexpr uint8_t kPadding[64] = {0x80};
    Md5Update(context, std::span(kPadding, pad));
    Md5Update(context, length);
    for (int i = 0; i < 16; ++i) out[i] = uint8_t(context.state[i / 4] >> (8 * (i % 4)));
    CryptoPP::SecureWipeBuffer(reinterpret_cast<uint8_t*>(&context), sizeof(context));
}

}  // namespace cryptlib
