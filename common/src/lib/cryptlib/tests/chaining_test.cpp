/*
 * Checks the RC5 block cipher and the chained encryption of whole buffers built on it. A second
 * RC5, written out here, is first held against fixed vectors along with Crypto++, then serves as
 * the yardstick for the cipher objects handed out per index. The chaining tests share a fixture
 * with one key and an encryption and a decryption object for each index from 0 to 3; its helpers
 * split a buffer into block count, whole-block length and remainder before calling the library.
 * Several expected buffers are built from single-block calls, which pins where each step lands and
 * in what order.
 */
#include "cryptlib/chaining.h"

#include "byteorder/little_endian.h"

#include <crypto++/osrng.h>

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

using namespace cryptlib;

// Takes two digits at a time and stops at the terminator or at a lone last digit, so "2a0" would
// give the single byte 0x2a. std::stoi throws when a pair does not begin with a hex digit.
std::vector<uint8_t> FromHex(const char* hex) {
    std::vector<uint8_t> out;
    for (const char* p = hex; p[0] && p[1]; p += 2) {
        out.push_back(uint8_t(std::stoi(std::string(p, 2), nullptr, 16)));
    }
    return out;
}

// RC5-32 written from Rivest's description, as a reference for the round
// counts the link uses.
class ReferenceRc5 {
public:
    // Expands the key into 2 * rounds + 2 words: two are added before the first round and two go
    // into each round, so 12 rounds need 26. Mixing then makes three passes over the longer of the
    // two arrays, 78 steps for a 16-byte key and 12 rounds.
    ReferenceRc5(const std::vector<uint8_t>& key, unsigned rounds) : rounds_(rounds) {
        // At least one word, since an empty key would otherwise make the index j run modulo zero.
        const std::size_t c = std::max<std::size_t>(1, (key.size() + 3) / 4);
        std::vector<uint32_t> l(c, 0);
        // Going from the last byte down makes the words little-endian: key bytes 01 02 03 04
        // become 0x04030201.
        for (std::size_t i = key.size(); i-- > 0;) l[i / 4] = (l[i / 4] << 8) + key[i];
        s_.resize(2 * rounds + 2);
        s_[0] = 0xB7E15163;
        for (std::size_t i = 1; i < s_.size(); ++i) s_[i] = s_[i - 1] + 0x9E3779B9;
        uint32_t a = 0, b = 0;
        std::size_t i = 0, j = 0;
        for (std::size_t k = 0; k < 3 * std::max(s_.size(), c); ++k) {
            a = s_[i] = Rotl(s_[i] + a + b, 3);
            b = l[j] = Rotl(l[j] + a + b, a + b);
            i = (i + 1) % s_.size();
            j = (j + 1) % c;
        }
    }
    // Works in place on eight bytes. The second line of a round needs the a that the first has
    // just computed, so the two cannot be swapped.
    void Encrypt(uint8_t block[8]) const {
        uint32_t a = Load(block) + s_[0], b = Load(block + 4) + s_[1];
        for (unsigned r = 1; r <= rounds_; ++r) {
            a = Rotl(a ^ b, b) + s_[2 * r];
            b = Rotl(b ^ a, a) + s_[2 * r + 1];
        }
        Store(block, a);
        Store(block + 4, b);
    }

private:
    static uint32_t Rotl(uint32_t x, uint32_t n) {
        // The cipher rotates by data words, so the count can be any 32-bit value and only its low
        // five bits matter. A count of 0 is split off because shifting a 32-bit word by 32 is
        // undefined.
        n &= 31;
        return n ? (x << n) | (x >> (32 - n)) : x;
    }
    static uint32_t Load(const uint8_t* p) { return byteorder::load_le32(p); }
    static void Store(uint8_t* p, uint32_t v) {
        for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
    }
    unsigned rounds_;
    std::vector<uint32_t> s_;
};

TEST(Rc5Test, CryptoppMatchesPublishedVectors) {
    struct Vec {
        unsigned rounds;
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Vec vectors[] = {
        {12, "00000000000000000000000000000000", "0000000000000000", "21a5dbee154b8f6d"},
        {12, "915f4619be41b2516355a50110a9ce91", "21a5dbee154b8f6d", "f7c013ac5b2b8952"},
        {12, "783348e75aeb0f2fd7b169bb8dc16787", "f7c013ac5b2b8952", "2f42b3b70369fc92"},
        {12, "dc49db1375a5584f6485b413b5f12baf", "2f42b3b70369fc92", "65c178b284d197cc"},
        {20, "000102030405060708090a0b0c0d0e0f", "0001020304050607", "2a0edc0e9431ff73"},
    };
    // Both implementations are compared with the vector rather than with each other, so a mistake
    // they shared would still show.
    for (const auto& v : vectors) {
        const auto key = FromHex(v.key);
        auto block = FromHex(v.plain);
        CryptoPP::RC5::Encryption(key.data(), key.size(), v.rounds).ProcessBlock(block.data());
        EXPECT_EQ(block, FromHex(v.cipher)) << v.key;
        auto reference = FromHex(v.plain);
        ReferenceRc5(key, v.rounds).Encrypt(reference.data());
        EXPECT_EQ(reference, FromHex(v.cipher)) << v.key;
    }
}

TEST(Rc5Test, CipherIndexObjectsRunTheirRounds) {
    CryptoPP::AutoSeededRandomPool rng;
    for (unsigned index = 0; index <= 3; ++index) {
        std::vector<uint8_t> key(16);
        rng.GenerateBlock(key.data(), key.size());
        auto enc = NewRc5Encryption(key, index);
        auto dec = NewRc5Decryption(key, index);
        ASSERT_TRUE(enc && dec);
        // Indexes 2 and 3 run the same number of rounds; what separates them is the chaining, not
        // the cipher object.
        const unsigned rounds[] = {8, 16, 20, 20};
        for (int trial = 0; trial < 16; ++trial) {
            std::vector<uint8_t> block(8), reference(8);
            rng.GenerateBlock(block.data(), block.size());
            reference = block;
            const auto plain = block;
            enc->ProcessBlock(block.data());
            ReferenceRc5(key, rounds[index]).Encrypt(reference.data());
            EXPECT_EQ(block, reference) << index;
            // The block holds ciphertext at this point, so this proves that the two objects of one
            // index undo each other.
            dec->ProcessBlock(block.data());
            EXPECT_EQ(block, plain);
        }
    }
    const std::vector<uint8_t> key(16, 1);
    EXPECT_EQ(NewRc5Encryption(key, 4), nullptr);
    EXPECT_EQ(NewRc5Decryption(key, 4), nullptr);
}

class ChainingTest : public ::testing::Test {
protected:
    ChainingTest() : key_(16) {
        std::iota(key_.begin(), key_.end(), uint8_t(0x30));
        for (unsigned i = 0; i <= 3; ++i) {
            enc_[i] = NewRc5Encryption(key_, i);
            dec_[i] = NewRc5Decryption(key_, i);
        }
    }
    static std::vector<uint8_t> Pattern(std::size_t n) {
        std::vector<uint8_t> v(n);
        std::iota(v.begin(), v.end(), uint8_t(7));
        return v;
    }
    // Splits the buffer the way the library expects it: 27 bytes give c = 3 blocks of 8, a
    // whole-block length of 24 and a remainder of 3. Fewer than 8 bytes would give c = 0, which
    // the library refuses.
    CryptStatus Encrypt(std::vector<uint8_t>& buffer, unsigned index) {
        const std::size_t c = buffer.size() / 8;
        return ChainEncrypt(*enc_[index], buffer, index, c, 8, c * 8, buffer.size() - c * 8);
    }
    CryptStatus Decrypt(std::vector<uint8_t>& buffer, unsigned index) {
        const std::size_t c = buffer.size() / 8;
        return ChainDecrypt(*dec_[index], buffer, index, c, 8, c * 8, buffer.size() - c * 8);
    }
    std::vector<uint8_t> key_;
    std::unique_ptr<CryptoPP::RC5::Encryption> enc_[4];
    std::unique_ptr<CryptoPP::RC5::Decryption> dec_[4];
};

// With c = 1 the wrap step takes bytes [0,4) and [4,8), which together are the block itself. No
// middle block and no remainder are left, so a single cipher call is the full result.
TEST_F(ChainingTest, OneBlockUnderModeOneIsPlainRc5) {
    for (unsigned index : {0u, 1u, 2u}) {
        auto buffer = Pattern(8);
        auto expected = buffer;
        enc_[index]->ProcessBlock(expected.data());
        ASSERT_EQ(Encrypt(buffer, index), kCryptSuccess);
        EXPECT_EQ(buffer, expected) << index;
    }
}

TEST_F(ChainingTest, TenBytesAreWrapThenRemainder) {
    auto buffer = Pattern(10);
    auto expected = buffer;
    enc_[1]->ProcessBlock(expected.data());      // W over [0, 8) with c = 1
    // Reads bytes 2 to 7 as the first call left them; calling these two the other way round would
    // give a different buffer.
    enc_[1]->ProcessBlock(expected.data() + 2);  // R over [2, 10)
    ASSERT_EQ(Encrypt(buffer, 1), kCryptSuccess);
    EXPECT_EQ(buffer, expected);
    ASSERT_EQ(Decrypt(buffer, 1), kCryptSuccess);
    EXPECT_EQ(buffer, Pattern(10));
}

// Three blocks and a remainder of 3, step by step: W joins [0,4) and [20,24),
// M covers [4,20), R the last 24 bytes.
TEST_F(ChainingTest, ModeOneStepsOnThreeBlocks) {
    auto buffer = Pattern(27);
    auto expected = buffer;
    const auto& e = *enc_[2];
    uint8_t wrap[8];
    std::copy_n(expected.begin(), 4, wrap);
    std::copy_n(expected.begin() + 20, 4, wrap + 4);
    e.ProcessBlock(wrap);
    std::copy_n(wrap, 4, expected.begin());
    std::copy_n(wrap + 4, 4, expected.begin() + 20);
    // The middle starts at 4, between the two wrap halves, and so holds c - 1 = 2 blocks, at 4 and
    // 12.
    e.ProcessBlock(expected.data() + 4);
    e.ProcessBlock(expected.data() + 12);
    // The last 24 of 27 bytes start at 3, so these blocks lie at 3, 11 and 19 and run over bytes
    // the earlier steps have already enciphered.
    for (int i = 0; i < 3; ++i) e.ProcessBlock(expected.data() + 3 + 8 * i);
    ASSERT_EQ(Encrypt(buffer, 2), kCryptSuccess);
    EXPECT_EQ(buffer, expected);
}

TEST_F(ChainingTest, ModeThreeAddsWholeAndSecondWrapPass) {
    auto buffer = Pattern(16);
    auto mode1 = Pattern(16);
    // Index 2 is passed with the cipher of index 3 to get the mode-1 steps. That works because the
    // index picks the mode while the cipher comes in separately, and both ciphers use 20 rounds
    // and the same key.
    const std::size_t c = 2;
    // Mode 3 = mode-1 pass, whole pass, mode-1 pass, with the same cipher.
    ASSERT_EQ(ChainEncrypt(*enc_[3], mode1, 2, c, 8, 16, 0), kCryptSuccess);
    enc_[3]->ProcessBlock(mode1.data());
    enc_[3]->ProcessBlock(mode1.data() + 8);
    ASSERT_EQ(ChainEncrypt(*enc_[3], mode1, 2, c, 8, 16, 0), kCryptSuccess);
    ASSERT_EQ(Encrypt(buffer, 3), kCryptSuccess);
    EXPECT_EQ(buffer, mode1);
}

TEST_F(ChainingTest, EveryIndexRoundTripsEveryLength) {
    CryptoPP::AutoSeededRandomPool rng;
    for (unsigned index = 0; index <= 3; ++index) {
        // Starts at 8, the shortest buffer with a whole block. Steps of 1 below 80 reach every
        // remainder for small block counts; steps of 61 then keep the long run short.
        for (std::size_t length = 8; length <= 4096; length += (length < 80 ? 1 : 61)) {
            std::vector<uint8_t> buffer(length);
            rng.GenerateBlock(buffer.data(), buffer.size());
            const auto plain = buffer;
            ASSERT_EQ(Encrypt(buffer, index), kCryptSuccess);
            ASSERT_NE(buffer, plain) << index << " " << length;
            ASSERT_EQ(Decrypt(buffer, index), kCryptSuccess);
            ASSERT_EQ(buffer, plain) << index << " " << length;
        }
    }
}

TEST_F(ChainingTest, BadIndexOrLayoutIsRefusedUntouched) {
    struct Layout {
        unsigned index;
        std::size_t c, b, f, r;
    };
    // The buffer has 20 bytes, so index 1 with c = 2, b = 8, F = 16 and r = 4 would fit exactly.
    // The rows depart from that layout, the last one asking for 16 + 5 = 21 bytes.
    const Layout bad[] = {
        {4, 2, 8, 16, 4},   // index above 3
        {1, 0, 8, 0, 4},    // no block
        {1, 2, 16, 16, 4},  // block size other than 8
        {1, 2, 8, 15, 4},   // F is not c * b
        {1, 3, 8, 24, 0},   // more than the buffer holds
        {1, 2, 8, 16, 5},   // F + r beyond the buffer
    };
    for (const auto& l : bad) {
        auto buffer = Pattern(20);
        EXPECT_EQ(ChainEncrypt(*enc_[1], buffer, l.index, l.c, l.b, l.f, l.r), kCryptFailure);
        EXPECT_EQ(ChainDecrypt(*dec_[1], buffer, l.index, l.c, l.b, l.f, l.r), kCryptFailure);
        EXPECT_EQ(buffer, Pattern(20));
    }
}

}  // namespace
