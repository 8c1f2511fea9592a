/*
 * Computes SHA-1 over a context that collects input as big-endian words, with Sha1Digest running
 * the whole sequence for a single buffer. ShaUpdate counts the message bytes, while PushByte only
 * stores them, so ShaFinal can push padding without changing the length. ShaFinal wipes the
 * context, which needs ShaInit before another message.
 */
#include "cryptlib/digest.h"

#include <crypto++/misc.h>

namespace cryptlib {
namespace {

// The low counter holds 29 bits of a byte count, so that shifting it left by 3 yields exactly the
// low 32 bits of the bit length. Each wrap stands for 2^29 bytes, or 2^32 bits, and adds one to
// the high word.
constexpr uint32_t kByteCountLowMask = (1u << 29) - 1;

uint32_t RotateLeft(uint32_t x, uint32_t n) { return (x << n) | (x >> (32 - n)); }

void Transform(ShaContext& context) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i) w[i] = context.words[i];
    // The one-bit rotation is part of SHA-1; without it the digests would differ from the standard
    // ones.
    for (int i = 16; i < 80; ++i) w[i] = RotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = context.h[0], b = context.h[1], c = context.h[2], d = context.h[3], e = context.h[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const uint32_t next = RotateLeft(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = next;
    }
    context.h[0] += a;
    context.h[1] += b;
    context.h[2] += c;
    context.h[3] += d;
    context.h[4] += e;
    // The schedule begins with a copy of the message block and the rest can be computed from it,
    // so all 80 words are wiped.
    CryptoPP::SecureWipeArray(w, 80);
}

// Shifts one byte into the word being filled; a full word is stored and a
// full block transformed.
void PushByte(ShaContext& context, uint8_t byte) {
    uint32_t& word = context.words[context.word_index];
    // The first byte replaces the whole word, which drops what the previous block left there.
    word = context.bytes_in_word == 0 ? byte : (word << 8) | byte;
    if (++context.bytes_in_word == 4) {
        context.bytes_in_word = 0;
        if (++context.word_index == 16) {
            Transform(context);
            context.word_index = 0;
        }
    }
}

}  // namespace

void ShaInit(ShaContext& context, uint32_t variant) {
    for (auto& word : context.words) word = 0;
    context.byte_count_low = context.byte_count_high = 0;
    context.h[0] = 0x67452301;
    context.h[1] = 0xEFCDAB89;
    context.h[2] = 0x98BADCFE;
    context.h[3] = 0x10325476;
    context.h[4] = 0xC3D2E1F0;
    context.variant = variant;
    context.word_index = 0;
    context.bytes_in_word = 0;
}

void ShaUpdate(ShaContext& context, std::span<const uint8_t> bytes) {
    for (uint8_t byte : bytes) {
        PushByte(context, byte);
        context.byte_count_low = (context.byte_count_low + 1) & kByteCountLowMask;
        if (context.byte_count_low == 0) ++context.byte_count_high;
    }
}

void ShaFinal(ShaContext& context, std::span<uint8_t, kSha1DigestSize> out) {
    const uint32_t length_high = context.byte_count_high;
    const uint32_t length_low = context.byte_count_low << 3;
    // The mandatory 0x80 goes in even when the message ends on a block boundary. For a 3-byte
    // message it completes word 0, words 1 to 13 become zero and word 15 holds 24. A 56-byte
    // message has no room left for the length and needs a second block.
    PushByte(context, 0x80);
    while (context.bytes_in_word != 0) PushByte(context, 0);
    // The bit length needs the last two words of a block.
    if (context.word_index > 14) {
        while (context.word_index != 0) PushByte(context, 0);
    }
    while (context.word_index < 14) context.words[context.word_index++] = 0;
    // These words bypass PushByte, so the block has to be transformed explicitly.
    context.words[14] = length_high;
    context.words[15] = length_low;
    Transform(context);
    // Writes each word with its high byte first, the reverse of the byte order in MD5.
    for (int i = 0; i < 20; ++i) out[i] = uint8_t(context.h[i / 4] >> (24 - 8 * (i % 4)));
    CryptoPP::SecureWipeBuffer(reinterpret_cast<uint8_t*>(&context), sizeof(context));
}

void Sha1Digest(std::span<const uint8_t> bytes, std::span<uint8_t, kSha1DigestSize> out) {
    ShaContext context;
    ShaInit(context);
    ShaUpdate(context, bytes);
    ShaFinal(context, out);
}

}  // namespace cryptlib
