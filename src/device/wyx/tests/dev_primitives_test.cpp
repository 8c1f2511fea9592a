/*
 * Runs the digest, RC5 and chaining code over fixed vectors and over arguments that have to be
 * refused. Expected values are stored as lower-case hex text: FromHex turns them into input bytes,
 * and Hex turns digest results back into text so that a failed comparison prints readably. Each
 * test sets up its own table or digest state, so the tests can run in any order.
 */
#include "dev_digest.h"
#include "dev_rc5.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace wyx;

std::string Hex(const uint8_t* bytes, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Takes two characters at a time and stops at the terminator, so an odd last digit is dropped:
// "21a" gives the single byte 0x21.
std::vector<uint8_t> FromHex(const char* hex) {
    std::vector<uint8_t> out;
    for (const char* p = hex; p[0] && p[1]; p += 2) out.push_back(uint8_t(std::stoi(std::string(p, 2), nullptr, 16)));
    return out;
}

TEST(DevDigestTest, KnownVectors) {
    struct Row {
        std::string input;
        const char* md5;
        const char* sha1;
    };
    const Row rows[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21", "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& row : rows) {
        uint8_t md5[16], sha[20];
        dev_md5 md;
        dev_md5_begin(md);
        // In two uneven pieces, so the carried block is exercised.
        const std::size_t half = row.input.size() / 3;
        // The 56-byte row is split into 18 and 38 bytes, the million letters into 333333 and
        // 666667; neither is a multiple of the 64-byte block. The empty row adds zero bytes twice.
        dev_md5_add(md, row.input.data(), half);
        dev_md5_add(md, row.input.data() + half, row.input.size() - half);
        dev_md5_end(md, md5);
        dev_sha1(row.input.data(), row.input.size(), sha);
        EXPECT_EQ(Hex(md5, 16), row.md5) << row.input.size();
        EXPECT_EQ(Hex(sha, 20), row.sha1) << row.input.size();
    }
}

TEST(DevRc5Test, PublishedVectorsAndInverse) {
    struct Vec {
        unsigned rounds;
        const char *key, *plain, *cipher;
    };
    const Vec vectors[] = {
        {12, "00000000000000000000000000000000", "0000000000000000", "21a5dbee154b8f6d"},
        {12, "5269f149d41ba0152497574d7f153125", "65c178b284d197cc", "eb44e415da319824"},
        {20, "000102030405060708090a0b0c0d0e0f", "0001020304050607", "2a0edc0e9431ff73"},
    };
    for (const auto& v : vectors) {
        const auto key = FromHex(v.key);
        dev_rc5_table table;
        ASSERT_EQ(dev_rc5_setup(table, key.data(), key.size(), v.rounds), 0);
        auto block = FromHex(v.plain);
        dev_rc5_encrypt(table, block.data());
        EXPECT_EQ(block, FromHex(v.cipher));
        // Decrypts the ciphertext in place with the same table, so one setup has to serve both
        // directions.
        dev_rc5_decrypt(table, block.data());
        EXPECT_EQ(block, FromHex(v.plain));
    }
}

TEST(DevRc5Test, RefusesKeysAndRoundsBeyondTheTable) {
    dev_rc5_table table;
    const std::vector<uint8_t> long_key(65, 1);
    EXPECT_EQ(dev_rc5_setup(table, long_key.data(), long_key.size(), 12), -1);
    // The accepted call pins both limits at once: 64 key bytes and 31 rounds pass, while 65 bytes
    // or 32 rounds alone are refused.
    EXPECT_EQ(dev_rc5_setup(table, long_key.data(), 64, 31), 0);
    EXPECT_EQ(dev_rc5_setup(table, long_key.data(), 16, 32), -1);
}

TEST(DevChainTest, RefusesShortBuffersAndUnknownModes) {
    dev_rc5_table table;
    const uint8_t key[16] = {};
    dev_rc5_setup(table, key, 16, 8);
    uint8_t buffer[16] = {};
    // Seven bytes is one short of an RC5 block of eight.
    EXPECT_EQ(dev_chain_encrypt(table, buffer, 7, 1), -1);
    EXPECT_EQ(dev_chain_encrypt(table, buffer, 16, 2), -1);
    EXPECT_EQ(dev_chain_decrypt(table, buffer, 16, 0), -1);
}

}  // namespace
