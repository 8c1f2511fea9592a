/*
 * Expands a key into a table of round words and uses it to encrypt or decrypt 8-byte blocks in
 * place, alone or laid over a longer buffer. dev_rc5_setup must succeed first; the other functions
 * only read the table. The chain functions share their pass routines and set the direction by the
 * block_op they hand in. Blocks are tied together by passes shifted by half a block, not by
 * feeding one block into the next.
 */
#include "dev_rc5.h"

#include "byteorder/little_endian.h"
#include "dev_digest.h"

#include <algorithm>
#include <cstring>

namespace wyx {
namespace {

constexpr uint32_t kP32 = 0xB7E15163;
constexpr uint32_t kQ32 = 0x9E3779B9;
constexpr std::size_t kMaxRc5KeyBytes = 64;

inline uint32_t rotl(uint32_t v, uint32_t n) {
    // Counts come from data words, so only the low five bits are used; 0 returns early because a
    // shift by 32 is undefined.
    n &= 31;
    return n == 0 ? v : (v << n) | (v >> (32 - n));
}
inline uint32_t rotr(uint32_t v, uint32_t n) {
    n &= 31;
    return n == 0 ? v : (v >> n) | (v << (32 - n));
}
inline uint32_t get_word(const uint8_t* p) { return byteorder::load_le32(p); }
inline void put_word(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

using block_op = void (*)(const dev_rc5_table&, uint8_t*);

// The block made of the first and the last half block of [0, full).
void wrap_pass(const dev_rc5_table& t, block_op op, uint8_t* buffer, std::size_t full) {
    uint8_t joined[8];
    std::memcpy(joined, buffer, 4);
    std::memcpy(joined + 4, buffer + full - 4, 4);
    op(t, joined);
    std::memcpy(buffer, joined, 4);
    std::memcpy(buffer + full - 4, joined + 4, 4);
}

void blocks_pass(const dev_rc5_table& t, block_op op, uint8_t* from, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) op(t, from + 8 * i);
}

// With full = 24 the wrap takes bytes 0-3 and 20-23 and the middle pass bytes 4-19, so the pair
// covers each byte once. The two touch different bytes, and mode 3 runs pair, whole, pair, so the
// same order undoes itself when op decrypts.
void wrap_middle_passes(const dev_rc5_table& t, block_op op, uint8_t* buffer, std::size_t full, unsigned mode) {
    const std::size_t blocks = full / 8;
    const int repeats = mode == 3 ? 2 : 1;
    for (int pass = 0; pass < repeats; ++pass) {
        if (pass == 1) blocks_pass(t, op, buffer, blocks);  // whole pass between the two
        wrap_pass(t, op, buffer, full);
        blocks_pass(t, op, buffer + 4, blocks - 1);
    }
}

}  // namespace

int dev_rc5_setup(dev_rc5_table& table, const uint8_t* key, std::size_t key_length, unsigned rounds) {
    const std::size_t table_words = 2 * std::size_t(rounds) + 2;
    if (key_length > kMaxRc5KeyBytes || table_words > kDevRc5TableWords) return -1;
    uint32_t l[kMaxRc5KeyBytes / 4] = {};
    // A 5-byte key gives 2 words; an empty one still gives 1, so that j has a nonzero modulus.
    const std::size_t key_words = std::max<std::size_t>(1, (key_length + 3) / 4);
    for (std::size_t i = 0; i < key_length; ++i) l[i / 4] |= uint32_t(key[i]) << (8 * (i % 4));
    std::memset(table.s, 0, sizeof(table.s));
    table.s[0] = kP32;
    for (std::size_t i = 1; i < table_words; ++i) table.s[i] = table.s[i - 1] + kQ32;
    uint32_t a = 0, b = 0;
    std::size_t i = 0, j = 0;
    // Three full turns over the longer array: 12 rounds and a 16-byte key give 3 * max(26, 4) = 78
    // steps.
    const std::size_t mixes = 3 * std::max(table_words, key_words);
    for (std::size_t k = 0; k < mixes; ++k) {
        a = table.s[i] = rotl(table.s[i] + a + b, 3);
        b = l[j] = rotl(l[j] + a + b, a + b);
        i = (i + 1) % table_words;
        j = (j + 1) % key_words;
    }
    table.rounds = rounds;
    dev_wipe(l, sizeof(l));
    return 0;
}

void dev_rc5_encrypt(const dev_rc5_table& t, uint8_t block[8]) {
    uint32_t a = get_word(block) + t.s[0];
    uint32_t b = get_word(block + 4) + t.s[1];
    for (uint32_t r = 1; r <= t.rounds; ++r) {
        a = rotl(a ^ b, b) + t.s[2 * r];
        b = rotl(b ^ a, a) + t.s[2 * r + 1];
    }
    put_word(block, a);
    put_word(block + 4, b);
}

void dev_rc5_decrypt(const dev_rc5_table& t, uint8_t block[8]) {
    uint32_t a = get_word(block);
    uint32_t b = get_word(block + 4);
    // Undoes b before a, since encryption computed b last, from the new a. The unsigned r stops at
    // 0 and does not wrap.
    for (uint32_t r = t.rounds; r >= 1; --r) {
        b = rotr(b - t.s[2 * r + 1], a) ^ a;
        a = rotr(a - t.s[2 * r], b) ^ b;
    }
    put_word(block, a - t.s[0]);
    put_word(block + 4, b - t.s[1]);
}

int dev_chain_encrypt(const dev_rc5_table& table, uint8_t* buffer, std::size_t length, unsigned mode) {
    if (length < 8 || (mode != 1 && mode != 3)) return -1;
    const std::size_t full = length - length % 8;
    wrap_middle_passes(table, dev_rc5_encrypt, buffer, full, mode);
    if (length != full) blocks_pass(table, dev_rc5_encrypt, buffer + (length - full), full / 8);
    return 0;
}

int dev_chain_decrypt(const dev_rc5_table& table, uint8_t* buffer, std::size_t length, unsigned mode) {
    if (length < 8 || (mode != 1 && mode != 3)) return -1;
    const std::size_t full = length - length % 8;
    // The remainder pass goes first because encryption ran it last: at length 20 it covers bytes
    // 4-19, overlapping bytes 0-15 of the other passes.
    if (length != full) blocks_pass(table, dev_rc5_decrypt, buffer + (length - full), full / 8);
    wrap_middle_passes(table, dev_rc5_decrypt, buffer, full, mode);
    return 0;
}

}  // namespace wyx
