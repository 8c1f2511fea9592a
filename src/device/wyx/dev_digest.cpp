/*
 * Computes MD5 incrementally and SHA-1 in one call, both by reducing the input in 64-byte blocks
 * to a few 32-bit state words. An MD5 digest needs dev_md5_begin, then the dev_md5_add calls, then
 * dev_md5_end; between them the context carries the state, the byte total and the bytes of an
 * unfinished block. dev_sha1 keeps its state on the stack and reads whole blocks straight from the
 * caller's buffer. MD5 loads and stores words low byte first, SHA-1 high byte first, so their
 * shifts are not interchangeable.
 */
#include "dev_digest.h"

#include "byteorder/little_endian.h"

#include <algorithm>
#include <cstring>

namespace wyx {
namespace {

// s must be 1 to 31: at 0 the right shift would be by 32, which is undefined for a 32-bit value.
inline uint32_t rol(uint32_t v, int s) { return (v << s) | (v >> (32 - s)); }

inline uint32_t load_le(const uint8_t* p) { return byteorder::load_le32(p); }

inline uint32_t load_be(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// RFC 1321 round structure, written as the four rounds of sixteen steps.
#define MD5_STEP(f, a, b, c, d, x, t, s) \
    (a) += f((b), (c), (d)) + (x) + (t); \
    (a) = rol((a), (s)) + (b)
// Takes the bit of y where x is 1 and of z where x is 0; MD5_G does the same with z choosing
// between x and y.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))

void md5_block(uint32_t h[4], const uint8_t* block) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = load_le(block + 4 * i);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3];

    // The roles of the four words rotate through the argument order, so no values are moved
    // between steps. This round takes the message words in order.
    MD5_STEP(MD5_F, a, b, c, d, x[0], 0xd76aa478, 7);
    MD5_STEP(MD5_F, d, a, b, c, x[1], 0xe8c7b756, 12);
    MD5_STEP(MD5_F, c, d, a, b, x[2], 0x242070db, 17);
    MD5_STEP(MD5_F, b, c, d, a, x[3], 0xc1bdceee, 22);
    MD5_STEP(MD5_F, a, b, c, d, x[4], 0xf57c0faf, 7);
    MD5_STEP(MD5_F, d, a, b, c, x[5], 0x4787c62a, 12);
    MD5_STEP(MD5_F, c, d, a, b, x[6], 0xa8304613, 17);
    MD5_STEP(MD5_F, b, c, d, a, x[7], 0xfd469501, 22);
    MD5_STEP(MD5_F, a, b, c, d, x[8], 0x698098d8, 7);
    MD5_STEP(MD5_F, d, a, b, c, x[9], 0x8b44f7af, 12);
    MD5_STEP(MD5_F, c, d, a, b, x[10], 0xffff5bb1, 17);
    MD5_STEP(MD5_F, b, c, d, a, x[11], 0x895cd7be, 22);
    MD5_STEP(MD5_F, a, b, c, d, x[12], 0x6b901122, 7);
    MD5_STEP(MD5_F, d, a, b, c, x[13], 0xfd987193, 12);
    MD5_STEP(MD5_F, c, d, a, b, x[14], 0xa679438e, 17);
    MD5_STEP(MD5_F, b, c, d, a, x[15], 0x49b40821, 22);

    // The word index starts at 1 and grows by 5 modulo 16: 1, 6, 11, then 16 becomes 0.
    MD5_STEP(MD5_G, a, b, c, d, x[1], 0xf61e2562, 5);
    MD5_STEP(MD5_G, d, a, b, c, x[6], 0xc040b340, 9);
    MD5_STEP(MD5_G, c, d, a, b, x[11], 0x265e5a51, 14);
    MD5_STEP(MD5_G, b, c, d, a, x[0], 0xe9b6c7aa, 20);
    MD5_STEP(MD5_G, a, b, c, d, x[5], 0xd62f105d, 5);
    MD5_STEP(MD5_G, d, a, b, c, x[10], 0x02441453, 9);
    MD5_STEP(MD5_G, c, d, a, b, x[15], 0xd8a1e681, 14);
    MD5_STEP(MD5_G, b, c, d, a, x[4], 0xe7d3fbc8, 20);
    MD5_STEP(MD5_G, a, b, c, d, x[9], 0x21e1cde6, 5);
    MD5_STEP(MD5_G, d, a, b, c, x[14], 0xc33707d6, 9);
    MD5_STEP(MD5_G, c, d, a, b, x[3], 0xf4d50d87, 14);
    MD5_STEP(MD5_G, b, c, d, a, x[8], 0x455a14ed, 20);
    MD5_STEP(MD5_G, a, b, c, d, x[13], 0xa9e3e905, 5);
    MD5_STEP(MD5_G, d, a, b, c, x[2], 0xfcefa3f8, 9);
    MD5_STEP(MD5_G, c, d, a, b, x[7], 0x676f02d9, 14);
    MD5_STEP(MD5_G, b, c, d, a, x[12], 0x8d2a4c8a, 20);

    // Here the index starts at 5 and grows by 3: 5, 8, 11, 14, then 17 becomes 1.
    MD5_STEP(MD5_H, a, b, c, d, x[5], 0xfffa3942, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[8], 0x8771f681, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[11], 0x6d9d6122, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[14], 0xfde5380c, 23);
    MD5_STEP(MD5_H, a, b, c, d, x[1], 0xa4beea44, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[4], 0x4bdecfa9, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[7], 0xf6bb4b60, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[10], 0xbebfbc70, 23);
    MD5_STEP(MD5_H, a, b, c, d, x[13], 0x289b7ec6, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[0], 0xeaa127fa, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[3], 0xd4ef3085, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[6], 0x04881d05, 23);
    MD5_STEP(MD5_H, a, b, c, d, x[9], 0xd9d4d039, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[12], 0xe6db99e5, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[15], 0x1fa27cf8, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[2], 0xc4ac5665, 23);

    // Here the index starts at 0 and grows by 7: 0, 7, 14, then 21 becomes 5.
    MD5_STEP(MD5_I, a, b, c, d, x[0], 0xf4292244, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[7], 0x432aff97, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[14], 0xab9423a7, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[5], 0xfc93a039, 21);
    MD5_STEP(MD5_I, a, b, c, d, x[12], 0x655b59c3, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[3], 0x8f0ccc92, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[10], 0xffeff47d, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[1], 0x85845dd1, 21);
    MD5_STEP(MD5_I, a, b, c, d, x[8], 0x6fa87e4f, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[15], 0xfe2ce6e0, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[6], 0xa3014314, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[13], 0x4e0811a1, 21);
    MD5_STEP(MD5_I, a, b, c, d, x[4], 0xf7537e82, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[11], 0xbd3af235, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[2], 0x2ad7d2bb, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[9], 0xeb86d391, 21);

    // Adding to the state from before the block chains the blocks and keeps the steps from simply
    // being run backwards.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    dev_wipe(x, sizeof(x));
}

void sha1_block(uint32_t h[5], const uint8_t* block) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i) w[i] = load_be(block + 4 * i);
    // Each word needs four earlier ones, w[16] for example w[13], w[8], w[2] and w[0], so the loop
    // must run upwards.
    for (int i = 16; i < 80; ++i) w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t mix;
        if (i < 20)
            mix = (d ^ (b & (c ^ d))) + 0x5A827999;
        else if (i < 40)
            mix = (b ^ c ^ d) + 0x6ED9EBA1;
        else if (i < 60)
            mix = ((b & c) | (d & (b | c))) + 0x8F1BBCDC;
        else
            mix = (b ^ c ^ d) + 0xCA62C1D6;
        const uint32_t t = rol(a, 5) + mix + e + w[i];
        e = d;
        d = c;
        c = rol(b, 30);
        b = a;
        a = t;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    dev_wipe(w, sizeof(w));
}

}  // namespace

void dev_wipe(void* data, std::size_t length) {
    volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
    while (length--) *p++ = 0;
}

void dev_md5_begin(dev_md5& md) {
    md.h[0] = 0x67452301;
    md.h[1] = 0xefcdab89;
    md.h[2] = 0x98badcfe;
    md.h[3] = 0x10325476;
    // pending needs no clearing: with a total of 0, its bytes are written before md5_block reads
    // them.
    md.total = 0;
}

void dev_md5_add(dev_md5& md, const void* data, std::size_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Must be taken before total grows: after 70 bytes, 6 wait in pending and the next 58 complete
    // the block.
    std::size_t used = std::size_t(md.total % 64);
    md.total += length;
    while (length > 0) {
        const std::size_t take = std::min<std::size_t>(64 - used, length);
        std::memcpy(md.pending + used, p, take);
        used += take;
        p += take;
        length -= take;
        if (used == 64) {
            md5_block(md.h, md.pending);
            used = 0;
        }
    }
}

void dev_md5_end(dev_md5& md, uint8_t digest[16]) {
    // Saved before the padding, since dev_md5_add counts padding bytes in total too.
    const uint64_t bits = md.total * 8;
    const uint8_t one = 0x80, zero = 0;
    // A 3-byte message gets 0x80, 52 zeros and the 8-byte length, 64 in all; one of 56 bytes runs
    // on to 128, since the length no longer fits its first block.
    dev_md5_add(md, &one, 1);
    while (md.total % 64 != 56) dev_md5_add(md, &zero, 1);
    uint8_t length[8];
    for (int i = 0; i < 8; ++i) length[i] = uint8_t(bits >> (8 * i));
    dev_md5_add(md, length, 8);
    for (int i = 0; i < 16; ++i) digest[i] = uint8_t(md.h[i / 4] >> (8 * (i % 4)));
    // This also clears the state, so the context needs dev_md5_begin before another use.
    dev_wipe(&md, sizeof(md));
}

void dev_sha1(const void* data, std::size_t length, uint8_t digest[20]) {
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    const uint8_t* p = static_cast<const uint8_t*>(data);
    std::size_t left = length;
    for (; left >= 64; left -= 64, p += 64) sha1_block(h, p);
    uint8_t tail[128] = {};
    // The check keeps memcpy from being given a null data pointer when the input is empty.
    if (left != 0) std::memcpy(tail, p, left);
    tail[left] = 0x80;
    // The tail needs room for 0x80 and 8 length bytes: 55 bytes left fill 64 exactly, 56 need a
    // second block.
    const std::size_t tail_size = left < 56 ? 64 : 128;
    const uint64_t bits = uint64_t(length) * 8;
    for (int i = 0; i < 8; ++i) tail[tail_size - 1 - i] = uint8_t(bits >> (8 * i));
    for (std::size_t at = 0; at < tail_size; at += 64) sha1_block(h, tail + at);
    for (int i = 0; i < 20; ++i) digest[i] = uint8_t(h[i / 4] >> (24 - 8 * (i % 4)));
    dev_wipe(tail, sizeof(tail));
}

}  // namespace wyx
