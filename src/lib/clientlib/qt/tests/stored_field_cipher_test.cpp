#include "clientlib/qt/stored_field_cipher.h"

#include <crypto++/aes.h>
#include <crypto++/filters.h>
#include <crypto++/modes.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<uint8_t> pattern(std::size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = uint8_t(seed + i * 7 + (i >> 3));
    return bytes;
}

StoredFieldKey other_key() {
    StoredFieldKey key;
    for (std::size_t i = 0; i < key.key.size(); ++i) key.key[i] = uint8_t(i * 3 + 1);
    for (std::size_t i = 0; i < key.iv.size(); ++i) key.iv[i] = uint8_t(0xF0 - i);
    return key;
}

TEST(StoredFieldCipherTest, InPlaceRoundTripOfAnInfoField) {
    const StoredFieldKey key = builtin_stored_field_key();
    const std::vector<uint8_t> plain = pattern(304, 11);
    std::vector<uint8_t> buffer = plain;
    stored_field_encrypt(key, buffer.data(), buffer.data(), buffer.size());
    EXPECT_NE(buffer, plain);
    stored_field_decrypt(key, buffer.data(), buffer.data(), buffer.size());
    EXPECT_EQ(buffer, plain);
}

TEST(StoredFieldCipherTest, EqualFieldsGiveEqualCipherTextAndEveryFieldStartsFromTheIv) {
    const StoredFieldKey key = builtin_stored_field_key();
    std::vector<uint8_t> first = pattern(64, 5);
    std::vector<uint8_t> second = first;
    second[20] ^= 1;  // the second block differs
    std::vector<uint8_t> out_first(64), out_again(64), out_second(64);
    stored_field_encrypt(key, out_first.data(), first.data(), first.size());
    stored_field_encrypt(key, out_again.data(), first.data(), first.size());
    stored_field_encrypt(key, out_second.data(), second.data(), second.size());
    EXPECT_EQ(out_first, out_again);
    EXPECT_TRUE(std::equal(out_first.begin(), out_first.begin() + 16, out_second.begin()));
    // Chaining carries the change into every later block.
    for (std::size_t block = 16; block < 64; block += 16) {
        EXPECT_FALSE(std::equal(out_first.begin() + block, out_first.begin() + block + 16, out_second.begin() + block))
            << block;
    }
}

TEST(StoredFieldCipherTest, OnlyWholeBlocksAreTouched) {
    const StoredFieldKey key = builtin_stored_field_key();
    for (std::size_t length : {0u, 15u, 20u, 47u}) {
        const std::vector<uint8_t> plain = pattern(length, 3);
        std::vector<uint8_t> enciphered = plain;
        stored_field_encrypt(key, enciphered.data(), enciphered.data(), length);
        const std::size_t whole = length / 16 * 16;
        EXPECT_TRUE(std::equal(plain.begin() + whole, plain.end(), enciphered.begin() + whole)) << length;
        if (whole > 0) {
            EXPECT_FALSE(std::equal(plain.begin(), plain.begin() + 16, enciphered.begin())) << length;
        }
        std::vector<uint8_t> deciphered = enciphered;
        stored_field_decrypt(key, deciphered.data(), deciphered.data(), length);
        EXPECT_EQ(deciphered, plain) << length;
    }
}

TEST(StoredFieldCipherTest, EqualsCbcWithoutPaddingForEveryFieldSize) {
    for (const StoredFieldKey& key : {builtin_stored_field_key(), other_key()}) {
        for (std::size_t length : {16u, 32u, 304u, 2736u, 4256u}) {
            const std::vector<uint8_t> plain = pattern(length, uint8_t(length));
            std::string reference;
            CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption cbc(key.key.data(), key.key.size(), key.iv.data());
            CryptoPP::StringSource(
                plain.data(), plain.size(), true,
                new CryptoPP::StreamTransformationFilter(cbc, new CryptoPP::StringSink(reference),
                                                         CryptoPP::BlockPaddingSchemeDef::NO_PADDING));
            std::vector<uint8_t> enciphered(length);
            stored_field_encrypt(key, enciphered.data(), plain.data(), length);
            EXPECT_EQ(std::string(enciphered.begin(), enciphered.end()), reference) << length;

            std::vector<uint8_t> deciphered(length);
            stored_field_decrypt(key, deciphered.data(), enciphered.data(), length);
            EXPECT_EQ(deciphered, plain) << length;
        }
    }
}

}  // namespace
