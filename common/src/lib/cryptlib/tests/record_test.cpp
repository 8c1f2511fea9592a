/*
 * Tests ProtectRecord, which enciphers or deciphers a record in place under a key found by its id.
 * The fixture puts one key slot in a table, and each test sends patterned data through Run with
 * flag bits that pick the operation. Bit 1 protects, bit 2 opens, bit 4 adds the 16-byte check
 * value and bit 8 derives the record key by way of SHA-1. One test rebuilds the result from
 * Crypto++ primitives, so the format is compared with something other than ProtectRecord itself.
 */
#include "cryptlib/record.h"
#include "cryptlib/chaining.h"

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/md5.h>
#include <crypto++/sha.h>

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

using namespace cryptlib;
using CryptoPP::Integer;

constexpr uint32_t kKeyId = 321;

class RecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        // K becomes the bytes 0x41 to 0x50, all different, so a key taken from the wrong offset or
        // in reverse order gives another result.
        std::iota(std::begin(k_), std::end(k_), uint8_t(0x41));
        auto slot = std::make_unique<KeyPairSlot>();
        slot->key_id = kKeyId;
        // A value above 2^128: only its low 16 bytes are K.
        slot->m = Integer(k_, 16) + Integer::Power2(200);
        ASSERT_TRUE(table_.Insert(std::move(slot)));
    }

    // The request works on the caller's bytes, so `data` holds the result afterwards. `check` goes
    // both ways: it is copied in for opening to compare and copied back whatever the status, so a
    // caller that needs the old value keeps its own copy.
    CryptStatus Run(std::vector<uint8_t>& data, uint8_t flags, uint8_t check[16] = nullptr, uint8_t index = 3) {
        RecordRequest request;
        request.key_id = kKeyId;
        request.flags = flags;
        request.cipher_index = index;
        request.data = data;
        if (check) std::copy_n(check, 16, request.check);
        const CryptStatus status = ProtectRecord(table_, request);
        if (check) std::copy_n(request.check, 16, check);
        return status;
    }

    static std::vector<uint8_t> Pattern(std::size_t n) {
        std::vector<uint8_t> v(n);
        // The product wraps at 256: index 1 gives 36, index 8 gives 253 and index 9 gives 28. As
        // 31 is odd, the values repeat only after 256 bytes.
        for (std::size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 31 + 5);
        return v;
    }

    KeyPairTable table_;
    uint8_t k_[16];
};

TEST_F(RecordTest, FlagsSelectTheOperation) {
    struct Row {
        uint8_t flags;
        CryptStatus status;
        bool changes;
    };
    // Bits 4 and 8 only modify an operation, so alone they are an invalid parameter, while no bits
    // at all is a plain failure. Flag 2 succeeds on data that was never protected because without
    // bit 4 no check value is compared.
    const Row rows[] = {{0, kCryptFailure, false},          {4, kCryptInvalidParameter, false},
                        {8, kCryptInvalidParameter, false}, {1, kCryptSuccess, true},
                        {3, kCryptSuccess, true},           {2, kCryptSuccess, true}};
    for (const auto& row : rows) {
        auto data = Pattern(488);
        EXPECT_EQ(Run(data, row.flags), row.status) << int(row.flags);
        EXPECT_EQ(data != Pattern(488), row.changes) << int(row.flags);
    }
    auto protect_only = Pattern(488);
    auto both = Pattern(488);
    Run(protect_only, 1);
    Run(both, 3);
    EXPECT_EQ(protect_only, both);  // 3 protects
}

TEST_F(RecordTest, RefusesShortRecordsUnknownKeysAndBadIndexes) {
    // One byte less than 8, the smallest size the round trip test seals. The refusal must come
    // before anything is written, hence the comparison with the untouched pattern.
    auto seven = Pattern(7);
    EXPECT_EQ(Run(seven, 1), kCryptFailure);
    EXPECT_EQ(seven, Pattern(7));
    auto data = Pattern(16);
    // Index 3, the default of Run, is accepted with the same key and flags, so only the index can
    // cause this failure.
    EXPECT_EQ(Run(data, 1, nullptr, 4), kCryptFailure);
    RecordRequest request;
    request.key_id = kKeyId + 1;
    request.flags = 1;
    request.data = data;
    EXPECT_EQ(ProtectRecord(table_, request), kCryptFailure);
    EXPECT_EQ(data, Pattern(16));
}

// The record key and cipher from Crypto++ alone: MD5 of K and its shifted
// tails (or of SHA-1(K)), RC5-20 in chaining mode 3.
TEST_F(RecordTest, MatchesAReferenceEncipherment) {
    for (bool derived : {false, true}) {
        uint8_t record_key[16];
        CryptoPP::Weak::MD5 md5;
        if (derived) {
            uint8_t sha[20];
            CryptoPP::SHA1().CalculateDigest(sha, k_, 16);
            md5.Update(sha, 20);
        } else {
            // Hashes 16, 15, 14 and 13 bytes, starting one byte later in K each time, 58 bytes in
            // all.
            for (int i = 0; i < 4; ++i) md5.Update(k_ + i, 16 - i);
        }
        md5.Final(record_key);
        auto expected = Pattern(1370);
        CryptoPP::RC5::Encryption rc5(record_key, 16, 20);
        // 1370 bytes are 171 blocks of 8, which end at offset 1368, and a tail of 2 bytes.
        ASSERT_EQ(ChainEncrypt(rc5, expected, 3, 171, 8, 1368, 2), kCryptSuccess);

        auto data = Pattern(1370);
        uint8_t check[16] = {};
        ASSERT_EQ(Run(data, derived ? 1 | 4 | 8 : 1 | 4, check), kCryptSuccess);
        EXPECT_EQ(data, expected) << derived;
        uint8_t expected_check[16];
        CryptoPP::Weak::MD5 check_md5;
        const auto plain = Pattern(1370);
        check_md5.Update(plain.data(), plain.size());
        // The check value covers the plaintext followed by K itself, also when the record key is
        // derived by way of SHA-1.
        check_md5.Update(k_, 16);
        check_md5.Final(expected_check);
        EXPECT_EQ(std::vector(check, check + 16), std::vector(expected_check, expected_check + 16));
    }
}

TEST_F(RecordTest, RoundTripsAndIsDeterministic) {
    // 8 is a single block and 488 is 61 whole blocks, while 1370 and 2410 each leave a tail of 2
    // bytes.
    for (std::size_t size : {8u, 488u, 1370u, 2410u}) {
        auto first = Pattern(size), second = Pattern(size);
        uint8_t check1[16] = {}, check2[16] = {};
        ASSERT_EQ(Run(first, 1 | 4, check1), kCryptSuccess);
        ASSERT_EQ(Run(second, 1 | 4, check2), kCryptSuccess);
        EXPECT_EQ(first, second);
        EXPECT_EQ(std::vector(check1, check1 + 16), std::vector(check2, check2 + 16));
        ASSERT_EQ(Run(first, 2 | 4, check1), kCryptSuccess) << size;
        EXPECT_EQ(first, Pattern(size));
    }
}

TEST_F(RecordTest, AnyChangedByteOrCheckFails) {
    auto sealed = Pattern(1370);
    uint8_t check[16] = {};
    ASSERT_EQ(Run(sealed, 1 | 4, check), kCryptSuccess);
    // The stride of 37 shares no factor with 8, so every position within a block gets hit. The
    // last step is 37 * 37 = 1369, the final byte of the tail.
    for (std::size_t at = 0; at < sealed.size(); at += 37) {
        auto data = sealed;
        data[at] ^= 0x01;
        // A fresh copy each round, since Run overwrites the array it is given.
        uint8_t c[16];
        std::copy_n(check, 16, c);
        EXPECT_EQ(Run(data, 2 | 4, c), kCryptFailure) << at;
    }
    for (int at = 0; at < 16; ++at) {
        auto data = sealed;
        uint8_t c[16];
        std::copy_n(check, 16, c);
        c[at] ^= 0x80;
        EXPECT_EQ(Run(data, 2 | 4, c), kCryptFailure) << at;
    }
}

TEST_F(RecordTest, DerivedAndPlainKeysDoNotMix) {
    for (uint8_t seal_flags : {uint8_t(1 | 4), uint8_t(1 | 4 | 8)}) {
        auto data = Pattern(488);
        uint8_t check[16] = {};
        ASSERT_EQ(Run(data, seal_flags, check), kCryptSuccess);
        // Toggles bit 8 and swaps protect for open: 5 becomes 14, and 13 becomes 6. The data is
        // then opened with the other key derivation and the check value must not match.
        EXPECT_EQ(Run(data, uint8_t((seal_flags ^ 8) & ~1) | 2, check), kCryptFailure);
    }
}

}  // namespace
