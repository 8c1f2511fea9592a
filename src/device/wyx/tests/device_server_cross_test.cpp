// The device's own digests, RC5, chaining and RSA against the server's
// (Crypto++-based) code.
#include "dev_digest.h"
#include "dev_rc5.h"
#include "session_crypt.h"

#include "cryptlib/chaining.h"
#include "cryptlib/digest.h"

#include <crypto++/nbtheory.h>
#include <crypto++/osrng.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using CryptoPP::Integer;

// Inputs are drawn fresh from a system-seeded generator, so runs cover different data. The values
// streamed into the assertions name the failing length, index or row, but not the random bytes
// themselves.
class CrossTest : public ::testing::Test {
protected:
    std::vector<uint8_t> Random(std::size_t n) {
        std::vector<uint8_t> v(n);
        rng_.GenerateBlock(v.data(), v.size());
        return v;
    }
    CryptoPP::AutoSeededRandomPool rng_;
};

TEST_F(CrossTest, DigestsAgree) {
    // Lengths 0 to 199 include an empty input and cross the 64-byte block three times. Padding
    // needs 9 bytes, so 55 still fits in one block while 56 needs a second; the same step comes
    // again at 119/120 and 183/184.
    for (std::size_t len = 0; len < 200; ++len) {
        const auto data = Random(len);
        uint8_t dev_md5_out[16], dev_sha[20], srv_md5[16], srv_sha[20];
        wyx::dev_md5 md;
        wyx::dev_md5_begin(md);
        wyx::dev_md5_add(md, data.data(), data.size());
        wyx::dev_md5_end(md, dev_md5_out);
        wyx::dev_sha1(data.data(), data.size(), dev_sha);
        cryptlib::Md5Context context;
        cryptlib::Md5Init(context);
        cryptlib::Md5Update(context, data);
        cryptlib::Md5Final(srv_md5, context);
        cryptlib::Sha1Digest(data, srv_sha);
        ASSERT_EQ(std::vector(dev_md5_out, dev_md5_out + 16), std::vector(srv_md5, srv_md5 + 16)) << len;
        ASSERT_EQ(std::vector(dev_sha, dev_sha + 20), std::vector(srv_sha, srv_sha + 20)) << len;
    }
}

TEST_F(CrossTest, Rc5AndChainingAgreeForEveryIndex) {
    const unsigned rounds[] = {8, 16, 20, 20};
    // Both tables are indexed by cipher index. Indexes 2 and 3 both use 20 rounds and differ only
    // in the chaining mode, so the device must be told rounds and mode separately, while the
    // server's code takes the index itself.
    const unsigned modes[] = {1, 1, 1, 3};
    for (unsigned index = 0; index <= 3; ++index) {
        const auto key = Random(16);
        wyx::dev_rc5_table table;
        ASSERT_EQ(wyx::dev_rc5_setup(table, key.data(), key.size(), rounds[index]), 0);
        const auto enc = cryptlib::NewRc5Encryption(key, index);
        const auto dec = cryptlib::NewRc5Decryption(key, index);
        // Steps of 7 against a block of 8 reach every tail length from 0 to 7: 8, 15, 22 and 29
        // leave 0, 7, 6 and 5 bytes over.
        for (std::size_t len = 8; len < 700; len += 7) {
            const auto plain = Random(len);
            auto server = plain, device = plain;
            // The server takes the whole blocks, the tail's offset and the tail's length apart.
            // For 22 bytes that is 2 blocks, offset 16 and a tail of 6; the device works this out
            // from the length alone.
            const std::size_t c = len / 8;
            ASSERT_EQ(cryptlib::ChainEncrypt(*enc, server, index, c, 8, 8 * c, len - 8 * c), 0u);
            ASSERT_EQ(wyx::dev_chain_encrypt(table, device.data(), len, modes[index]), 0);
            ASSERT_EQ(server, device) << index << " " << len;
            ASSERT_EQ(wyx::dev_chain_decrypt(table, server.data(), len, modes[index]), 0);
            ASSERT_EQ(cryptlib::ChainDecrypt(*dec, device, index, c, 8, 8 * c, len - 8 * c), 0u);
            ASSERT_EQ(server, plain);
            ASSERT_EQ(device, plain);
        }
    }
}

// The device raises K to e by exact power and one reduction; Crypto++'s
// modular exponentiation must give the same key block.
TEST_F(CrossTest, KeyBlockMatchesModularExponentiation) {
    struct Row {
        unsigned words;
        uint32_t e;
    };
    // The rows cover different relations of power and modulus. With 1 word the 16-byte key is far
    // wider than the 4-byte modulus; with 128 words the 17th power has at most 272 bytes, stays
    // below the 512-byte modulus and needs no reduction.
    const Row rows[] = {{32, 17}, {32, 19}, {32, 1}, {32, 20}, {1, 3}, {2, 17}, {5, 19}, {128, 17}};
    for (const auto& row : rows) {
        const std::size_t bytes = row.words * 4;
        Integer n(rng_, bytes * 8);
        // The top bit makes the modulus fill all its words, and the low bit makes it odd, as an
        // RSA modulus is.
        n.SetBit(bytes * 8 - 1);
        n.SetBit(0);
        wyx::SessionCryptState state{};
        state.key_words = row.words;
        state.public_exponent = row.e;
        n.Encode(state.public_modulus, bytes);
        ASSERT_EQ(wyx::init_session_crypt(state), 0);
        const Integer k(state.session_key, 16);
        const Integer expected = a_exp_b_mod_c(k, Integer(long(row.e)), n);
        EXPECT_EQ(Integer(state.key_block, bytes), expected) << row.words << " " << row.e;
        for (std::size_t i = bytes; i < sizeof(state.key_block); ++i) ASSERT_EQ(state.key_block[i], 0);
    }
}

TEST_F(CrossTest, DeviceRefusesKeysItCannotTake) {
    struct Row {
        uint32_t words, e;
        int result;
    };
    // Both ends of the accepted ranges appear with their neighbours: exponents 1 and 20 pass while
    // 0 and 21 fail, and 1 and 128 words pass while 0 and 129 fail.
    const Row rows[] = {{32, 21, -1}, {32, 0, -1}, {0, 17, -1}, {129, 17, -1}, {128, 20, 0}, {1, 1, 0}};
    for (const auto& row : rows) {
        wyx::SessionCryptState state{};
        state.key_words = row.words;
        state.public_exponent = row.e;
        state.public_modulus[0] = 0xC1;
        // Sets the low bit of the big-endian modulus, byte 3 for one word. The guard keeps the
        // index in range for the rows with a refused size; with 0 words it would wrap below zero.
        if (row.words >= 1 && row.words <= 128) state.public_modulus[row.words * 4 - 1] |= 1;
        EXPECT_EQ(wyx::init_session_crypt(state), row.result) << row.words << " " << row.e;
    }
}

}  // namespace
