/*
 * Implements the device's key exchange and the protection of slot bodies, with all per-connection
 * results kept in SessionCryptState. init_session_crypt draws the session key, derives the index-0
 * and record keys from it and enciphers it under the server's RSA key. The client and server
 * digests are then computed while the descriptors are exchanged, and derive_packet_keys mixes both
 * with the session key to set up cipher indexes 1 to 3. Until then just index 0 is ready. The
 * system secret is the one value shared by the whole process.
 */
#include "session_crypt.h"

#include "dev_digest.h"

#include "linkwire/link_secrets.h"

#include <sys/random.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace wyx {
namespace {

uint8_t g_system_secret[16] = {};
bool g_system_secret_set = false;

const uint8_t* system_secret() { return g_system_secret_set ? g_system_secret : linkwire::kDefaultSystemSecret.data(); }

// getrandom may be interrupted or return fewer bytes than asked, so the loop goes on from where it
// stopped. Any other error gives -1, and the buffer may then be partly filled.
int random_fill(void* out, std::size_t length) {
    uint8_t* p = static_cast<uint8_t*>(out);
    while (length > 0) {
        const ssize_t got = getrandom(p, length, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return -1;
        p += got;
        length -= std::size_t(got);
    }
    return 0;
}

// bytes is the length of the check carried in the packet; limit caps how much of the data, and
// separately of the key, goes into the hash. Index 1 carries 3 bytes and hashes at most 10 of
// each, while index 3 carries 16 and hashes everything.
struct check_rule {
    std::size_t bytes;
    std::size_t limit;
};
constexpr check_rule kCheckRules[4] = {{0, 0}, {3, 10}, {3, SIZE_MAX}, {16, SIZE_MAX}};
constexpr unsigned kRounds[4] = {8, 16, 20, 20};
constexpr unsigned kChainModes[4] = {1, 1, 1, 3};
constexpr unsigned kRecordRounds = 20;
constexpr unsigned kRecordMode = 3;

// Hashes the key followed by three runs starting at its bytes 1, 2 and 3. With piece 8 each run is
// 8 bytes, 40 hashed in total; with piece 0 each runs to the key's end, 15, 14 and 13 bytes, 58 in
// total. The two settings give the index-0 key and the record key.
void md5_of_shifted_key(const uint8_t k[16], std::size_t piece, uint8_t out[16]) {
    dev_md5 md;
    dev_md5_begin(md);
    dev_md5_add(md, k, 16);
    for (std::size_t i = 1; i <= 3; ++i) dev_md5_add(md, k + i, piece == 0 ? 16 - i : piece);
    dev_md5_end(md, out);
}

void check_bytes(const uint8_t* data, std::size_t length, const uint8_t k[16], unsigned index, uint8_t out[16]) {
    const check_rule rule = kCheckRules[index];
    dev_md5 md;
    dev_md5_begin(md);
    dev_md5_add(md, data, std::min(length, rule.limit));
    dev_md5_add(md, k, std::min<std::size_t>(16, rule.limit));
    dev_md5_end(md, out);
}

// Collects the differences over all n bytes instead of returning at the first one, so the number
// of steps does not depend on where the inputs differ.
bool same_bytes(const uint8_t* a, const uint8_t* b, std::size_t n) {
    uint8_t diff = 0;
    for (std::size_t i = 0; i < n; ++i) diff |= uint8_t(a[i] ^ b[i]);
    return diff == 0;
}

// ---- RSA public operation: exact power, then one reduction --------------

// power = power * factor, both least significant digit first.
void multiply_into(uint16_t power[kPowerDigits], const uint16_t factor[8]) {
    uint32_t product[kPowerDigits + 8] = {};
    for (std::size_t i = 0; i < kPowerDigits; ++i) {
        uint32_t carry = 0;
        for (std::size_t j = 0; j < 8 && i + j < kPowerDigits + 8; ++j) {
            // Cannot overflow 32 bits: with every term at its largest, 65535 * 65535 + 65535 +
            // 65535 is exactly 2^32 - 1.
            const uint32_t sum = product[i + j] + uint32_t(power[i]) * factor[j] + carry;
            product[i + j] = sum & 0xFFFF;
            carry = sum >> 16;
        }
        for (std::size_t j = i + 8; carry != 0 && j < kPowerDigits + 8; ++j) {
            const uint32_t sum = product[j] + carry;
            product[j] = sum & 0xFFFF;
            carry = sum >> 16;
        }
    }
    // The eight digits dropped here are zero, since a 128-bit key to the power of at most 20 fits
    // in 160 digits of 16 bits.
    for (std::size_t i = 0; i < kPowerDigits; ++i) power[i] = uint16_t(product[i]);
    dev_wipe(product, sizeof(product));
}

// remainder = power mod n by shift and subtract, one bit of the power at a time.
void reduce(const uint16_t power[kPowerDigits], const uint8_t* n, std::size_t n_bytes, uint8_t* remainder) {
    // The extra byte catches the bit shifted out of the top when r is doubled.
    uint8_t r[kMaxKeyBytes + 1] = {};
    for (int bit = int(kPowerDigits * 16) - 1; bit >= 0; --bit) {
        uint8_t carry = uint8_t((power[bit / 16] >> (bit % 16)) & 1);
        for (std::size_t i = 0; i <= n_bytes; ++i) {
            const uint8_t next = uint8_t(r[i] >> 7);
            r[i] = uint8_t((r[i] << 1) | carry);
            carry = next;
        }
        // r >= n ?
        bool at_least = r[n_bytes] != 0;
        // With the extra byte zero, compares from the most significant byte down. Equal values
        // count as at least n, so that the remainder becomes 0 and not n.
        if (!at_least) {
            at_least = true;
            for (std::size_t i = n_bytes; i-- > 0;) {
                if (r[i] != n[i]) {
                    at_least = r[i] > n[i];
                    break;
                }
            }
        }
        // One subtraction is enough: r was below n before the shift, so 2r + 1 is below 2n.
        if (at_least) {
            int borrow = 0;
            for (std::size_t i = 0; i <= n_bytes; ++i) {
                const int diff = int(r[i]) - (i < n_bytes ? n[i] : 0) - borrow;
                r[i] = uint8_t(diff & 0xFF);
                borrow = diff < 0 ? 1 : 0;
            }
        }
    }
    std::memcpy(remainder, r, n_bytes);
    dev_wipe(r, sizeof(r));
}

// Turns the key and the modulus into least-significant-first numbers, computes the power and its
// remainder, and writes the result back most significant byte first. The caller must have checked
// key_words and public_exponent, which bound the buffers used here.
void rsa_encrypt_key(SessionCryptState& s) {
    const std::size_t n_bytes = std::size_t(s.key_words) * 4;
    for (std::size_t i = 0; i < 16; ++i) s.key_as_number[i] = s.session_key[15 - i];
    for (std::size_t i = 0; i < n_bytes; ++i) s.modulus_as_number[i] = s.public_modulus[n_bytes - 1 - i];
    uint16_t m[8];
    for (std::size_t i = 0; i < 8; ++i) {
        m[i] = uint16_t(s.key_as_number[2 * i] | (s.key_as_number[2 * i + 1] << 8));
    }
    std::memset(s.power, 0, sizeof(s.power));
    std::copy_n(m, 8, s.power);
    // The power already holds K, so an exponent of 3 takes two multiplications and an exponent of
    // 1 takes none.
    for (uint32_t i = 1; i < s.public_exponent; ++i) multiply_into(s.power, m);
    reduce(s.power, s.modulus_as_number, n_bytes, s.remainder);
    // Clears the whole block because put_key_block copies a fixed size whatever the length of the
    // modulus.
    std::memset(s.key_block, 0, sizeof(s.key_block));
    for (std::size_t i = 0; i < n_bytes; ++i) s.key_block[i] = s.remainder[n_bytes - 1 - i];
    dev_wipe(m, sizeof(m));
}

}  // namespace

void set_device_system_secret(const uint8_t secret[16]) {
    std::memcpy(g_system_secret, secret, 16);
    g_system_secret_set = true;
}

// Both ranges are checked before anything is drawn, as they keep the RSA arithmetic inside its
// fixed arrays.
int init_session_crypt(SessionCryptState& s) {
    if (s.key_words < 1 || s.key_words > kMaxKeyWords) return -1;
    if (s.public_exponent < 1 || s.public_exponent > kMaxPublicExponent) return -1;
    if (random_fill(s.session_key, 16) != 0) return -1;
    md5_of_shifted_key(s.session_key, 8, s.index0_key);
    dev_rc5_setup(s.rc5[0], s.index0_key, 16, kRounds[0]);
    md5_of_shifted_key(s.session_key, 0, s.record_key);
    rsa_encrypt_key(s);
    return 0;
}

int make_check_value(linkwire::ClientDescriptor& d, SessionCryptState& s) {
    const auto bytes = linkwire::RecordBytes(d);
    uint8_t salt[4];
    if (random_fill(salt, sizeof(salt)) != 0) return -1;
    dev_md5 md;
    dev_md5_begin(md);
    dev_md5_add(md, bytes.data() + 480, 4);
    dev_md5_add(md, salt, 4);
    dev_md5_add(md, bytes.data() + 344, 128);
    dev_md5_add(md, system_secret(), 16);
    dev_md5_add(md, bytes.data() + 480, 4);
    dev_md5_end(md, s.client_digest);
    // The 16 bytes sent are two digest bytes, the four salt bytes and ten more digest bytes. The
    // full digest stays in the state for derive_packet_keys.
    std::memcpy(d.check_value, s.client_digest, 2);
    std::memcpy(d.check_value + 2, salt, 4);
    std::memcpy(d.check_value + 6, s.client_digest + 2, 10);
    return 0;
}

void put_key_block(linkwire::ClientDescriptor& d, const SessionCryptState& s) {
    d.key_bits = s.key_words * 32;
    linkwire::PutKeyBlock(d, std::span<const uint8_t, linkwire::kKeyBlockSize>(s.key_block, linkwire::kKeyBlockSize));
}

// Gathers the protected sections into one buffer, digests them with the session key while still
// plain, then enciphers them as a single chain. They go back into the descriptor only if that
// succeeds, though section_digest is already written by then.
int encrypt_desc_sections(linkwire::ClientDescriptor& d, const SessionCryptState& s) {
    uint8_t sections[linkwire::kProtectedSizeWithBlocks];
    const std::size_t length = linkwire::ProtectedSize(d);
    auto gathered = std::span<uint8_t>(sections, length);
    linkwire::GatherProtectedSections(d, gathered);
    dev_md5 md;
    dev_md5_begin(md);
    dev_md5_add(md, sections, length);
    dev_md5_add(md, s.session_key, 16);
    dev_md5_end(md, d.section_digest);

    dev_rc5_table table;
    dev_rc5_setup(table, s.record_key, 16, kRecordRounds);
    const int status = dev_chain_encrypt(table, sections, length, kRecordMode);
    dev_wipe(&table, sizeof(table));
    if (status == 0) linkwire::ScatterProtectedSections(d, gathered);
    dev_wipe(sections, sizeof(sections));
    return status;
}

// Deciphers in place from the protected offset on, leaving the bytes before it as they were. Key,
// rounds and mode are the ones encrypt_desc_sections uses.
int decrypt_server_desc(uint8_t description[linkwire::kServerDescriptionSize], const SessionCryptState& s) {
    dev_rc5_table table;
    dev_rc5_setup(table, s.record_key, 16, kRecordRounds);
    const int status =
        dev_chain_decrypt(table, description + linkwire::kServerDescriptionProtectedOffset,
                          linkwire::kServerDescriptionSize - linkwire::kServerDescriptionProtectedOffset, kRecordMode);
    dev_wipe(&table, sizeof(table));
    return status;
}

// Recomputes the digest with the four salt bytes found in the middle of the authenticator, then
// compares the 2 bytes before them and the 10 after. It reads the deciphered description, so
// decrypt_server_desc must come first. The digest is stored even on a mismatch.
int check_server_hash(const uint8_t description[linkwire::kServerDescriptionSize], SessionCryptState& s) {
    dev_md5 md;
    dev_md5_begin(md);
    dev_md5_add(md, description + linkwire::kServerReservedOffset, 2);
    dev_md5_add(md, description + linkwire::kAuthenticatorOffset + 2, 4);
    dev_md5_add(md, description + linkwire::kServerTagOffset, 8);
    dev_md5_add(md, system_secret(), 16);
    dev_md5_end(md, s.server_digest);
    const bool head = same_bytes(description + linkwire::kAuthenticatorOffset, s.server_digest, 2);
    const bool tail = same_bytes(description + linkwire::kAuthenticatorOffset + 6, s.server_digest + 2, 10);
    return head && tail ? 0 : -1;
}

// Each 36-byte input is a 20-byte SHA-1 value followed by 16 bytes: first the client digest, then
// the inner MD5. Both digests must already be in the state. Indexes 1 to 3 share the resulting key
// and differ in their rounds; the index-0 table is left alone.
void derive_packet_keys(SessionCryptState& s) {
    uint8_t inner_input[36], outer_input[36], inner[16];
    dev_sha1(s.session_key, 16, inner_input);
    std::memcpy(inner_input + 20, s.client_digest, 16);
    dev_md5 md;
    dev_md5_begin(md);
    dev_md5_add(md, inner_input, sizeof(inner_input));
    dev_md5_end(md, inner);
    dev_sha1(s.server_digest, 16, outer_input);
    std::memcpy(outer_input + 20, inner, 16);
    dev_md5_begin(md);
    dev_md5_add(md, outer_input, sizeof(outer_input));
    dev_md5_end(md, s.packet_key);
    for (unsigned index = 1; index <= 3; ++index) {
        dev_rc5_setup(s.rc5[index], s.packet_key, 16, kRounds[index]);
    }
    dev_wipe(inner_input, sizeof(inner_input));
    dev_wipe(outer_input, sizeof(outer_input));
    dev_wipe(inner, sizeof(inner));
}

int protect_packet0(const SessionCryptState& s, const uint8_t* payload, std::size_t length, uint8_t* out,
                    std::size_t out_capacity, std::size_t& out_length) {
    // Filler is 1 to 8 bytes and makes the total a multiple of 8. A length of 6 takes 1 and gives
    // 8 bytes; a length of 7 takes 8 and gives 16.
    const std::size_t filler = 8 - ((length + 1) % 8);
    const std::size_t total = 1 + filler + length;
    if (out_capacity < total) return -1;
    // Moved before the filler count and filler are written, so a payload that already lies in out
    // is not overwritten first.
    if (length != 0) std::memmove(out + 1 + filler, payload, length);
    out[0] = uint8_t(filler);
    if (random_fill(out + 1, filler) != 0) return -1;
    dev_rc5_encrypt(s.rc5[0], out);
    for (std::size_t at = 8; at < total; at += 8) {
        // out[0] to out[7] are cipher text by now, so every later block is mixed with the
        // enciphered first block and not with its neighbour.
        for (std::size_t i = 0; i < 8; ++i) out[at + i] ^= out[i];
        dev_rc5_encrypt(s.rc5[0], out + at);
    }
    out_length = total;
    return 0;
}

int unprotect_packet(const SessionCryptState& s, uint8_t* body, std::size_t length, std::size_t& data_offset,
                     std::size_t& data_length, unsigned index) {
    if (index == 0) {
        if (length == 0 || length % 8 != 0) return -1;
        for (std::size_t at = 0; at < length; at += 8) dev_rc5_decrypt(s.rc5[0], body + at);
        // The first byte gives the filler length. In a 16-byte body a value of 8 puts the payload
        // at offset 9 with 7 bytes; a value that leaves no payload is refused.
        const std::size_t start = std::size_t(body[0]) + 1;
        if (start >= length) return -1;
        data_offset = start;
        data_length = length - start;
        return 0;
    }
    if (index > 3) return -1;
    const std::size_t check = kCheckRules[index].bytes;
    // Keeps the subtraction below from wrapping around on a short body.
    if (length < check + 1) return -1;
    const std::size_t chained = length - check - 1;
    if (chained <= 15 || chained % 8 != 0) return -1;
    // The top three bits must be 001, and the low five give the filler length, 0 to 31.
    if ((body[0] & 0xE0) != 0x20) return -1;
    const std::size_t filler = body[0] & 0x1F;
    if (filler > chained) return -1;
    if (dev_chain_decrypt(s.rc5[index], body + 1 + check, chained, kChainModes[index]) != 0) return -1;
    // Clear byte, check, filler, then data. For index 1 with 28 bytes and a first byte of 0x25, 24
    // bytes are chained, the filler is 5, and the data starts at 9 with 19 bytes.
    data_offset = 1 + check + filler;
    data_length = chained - filler;
    uint8_t expected[16];
    // The check covers the deciphered data without its filler, so it can be tested only now. On a
    // mismatch the body is already changed and the offset and length are set; callers must go by
    // the return value.
    check_bytes(body + data_offset, data_length, s.session_key, index, expected);
    const bool ok = same_bytes(expected, body + 1, check);
    dev_wipe(expected, sizeof(expected));
    return ok ? 0 : -1;
}

void end_session_crypt(SessionCryptState& state) { dev_wipe(&state, sizeof(state)); }

}  // namespace wyx
