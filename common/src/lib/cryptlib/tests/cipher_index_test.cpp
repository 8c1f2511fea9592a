/*
 * Checks the table that maps a cipher index to its rounds, chaining mode and check bytes, and the
 * functions that compute and verify those bytes. The fixture holds fixed data and a fixed key, and
 * its helper fills the output with a marker value before each computation so that bytes left alone
 * can be told from bytes written. Expected values come from a separate MD5 calculation through
 * Crypto++.
 */
#include "cryptlib/cipher_index.h"

// Has to come before the include: Crypto++ exposes MD5 under the Weak namespace only when this is
// defined.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/md5.h>

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

using namespace cryptlib;

TEST(CipherIndexTest, TableSelectsRoundsModeAndCheck) {
    struct Row {
        unsigned index, rounds, mode;
        std::size_t check, limit;
    };
    // Indexes outside 0 to 3 give all zeros instead of an error, so a caller has to look at the
    // rounds or the mode to notice one.
    const Row rows[] = {
        {0, 8, 1, 0, 0}, {1, 16, 1, 3, 10}, {2, 20, 1, 3, kCheckLimitNone}, {3, 20, 3, 16, kCheckLimitNone},
        {4, 0, 0, 0, 0}, {255, 0, 0, 0, 0}};
    for (const auto& row : rows) {
        const auto p = CipherIndexInfo(row.index);
        EXPECT_EQ(p.rc5_rounds, row.rounds) << row.index;
        EXPECT_EQ(p.chaining_mode, row.mode) << row.index;
        EXPECT_EQ(p.check_bytes, row.check) << row.index;
        EXPECT_EQ(p.check_limit, row.limit) << row.index;
    }
}

class CheckBytesTest : public ::testing::Test {
protected:
    CheckBytesTest() : data_(40), key_(16) {
        std::iota(data_.begin(), data_.end(), uint8_t(1));
        std::iota(key_.begin(), key_.end(), uint8_t(0xA0));
    }
    std::vector<uint8_t> Check(unsigned index) {
        std::vector<uint8_t> out(16, 0xEE);
        EXPECT_EQ(ComputeCheckBytes(out, data_, key_, index), kCryptSuccess);
        return out;
    }
    std::vector<uint8_t> data_;
    std::vector<uint8_t> key_;
};

// MD5 over the first `limit` bytes of the data and of the key, from Crypto++.
std::vector<uint8_t> ReferenceCheck(const std::vector<uint8_t>& data, const std::vector<uint8_t>& key,
                                    std::size_t limit, std::size_t count) {
    CryptoPP::Weak::MD5 md5;
    // The limit is applied to data and key separately, so a limit of 10 hashes up to 20 bytes in
    // all.
    md5.Update(data.data(), std::min(limit, data.size()));
    md5.Update(key.data(), std::min(limit, key.size()));
    uint8_t digest[16];
    md5.Final(digest);
    return std::vector<uint8_t>(digest, digest + count);
}

TEST_F(CheckBytesTest, WritesTruncatedMd5OfDataThenKey) {
    auto out = Check(1);
    EXPECT_EQ(std::vector(out.begin(), out.begin() + 3), ReferenceCheck(data_, key_, 10, 3));
    EXPECT_EQ(out[3], 0xEE);
    out = Check(2);
    EXPECT_EQ(std::vector(out.begin(), out.begin() + 3), ReferenceCheck(data_, key_, SIZE_MAX, 3));
    EXPECT_EQ(out[3], 0xEE);
    EXPECT_EQ(Check(3), ReferenceCheck(data_, key_, SIZE_MAX, 16));
    // An index without check bytes, known or unknown, succeeds and leaves the output as it was.
    EXPECT_EQ(Check(0), std::vector<uint8_t>(16, 0xEE));
    EXPECT_EQ(Check(7), std::vector<uint8_t>(16, 0xEE));
}

TEST_F(CheckBytesTest, IndexOneSeesOnlyTheFirstTenBytesOfDataAndKey) {
    const auto before1 = Check(1);
    const auto before2 = Check(2);
    // Offset 10 is the first byte beyond the limit of index 1, and offset 9, changed further down,
    // is the last one inside it.
    data_[10] ^= 1;
    key_[10] ^= 1;
    EXPECT_EQ(Check(1), before1);
    EXPECT_NE(Check(2), before2);
    data_[9] ^= 1;
    EXPECT_NE(Check(1), before1);
}

TEST_F(CheckBytesTest, VerifyAcceptsOnlyTheRightBytes) {
    for (unsigned index : {1u, 2u, 3u}) {
        auto expected = Check(index);
        EXPECT_EQ(VerifyCheckBytes(expected, data_, key_, index), kCryptSuccess) << index;
        const std::size_t count = CipherIndexInfo(index).check_bytes;
        for (std::size_t flip = 0; flip < count; ++flip) {
            auto wrong = expected;
            wrong[flip] ^= 0x40;
            EXPECT_EQ(VerifyCheckBytes(wrong, data_, key_, index), kCryptFailure) << index;
        }
        // One byte fewer than the index needs is refused even though the bytes present are right.
        EXPECT_EQ(VerifyCheckBytes(std::span(expected).first(count - 1), data_, key_, index), kCryptFailure);
    }
    const std::vector<uint8_t> garbage(16, 0x55);
    // With no check bytes to compare, verification accepts whatever it is given. Success for these
    // indexes therefore says nothing about the data.
    EXPECT_EQ(VerifyCheckBytes(garbage, data_, key_, 0), kCryptSuccess);
    EXPECT_EQ(VerifyCheckBytes(garbage, data_, key_, 9), kCryptSuccess);
}

TEST_F(CheckBytesTest, ShortOutputIsRefused) {
    std::vector<uint8_t> out(2);
    EXPECT_EQ(ComputeCheckBytes(out, data_, key_, 1), kCryptFailure);
}

}  // namespace
