/*
 * Chains the AES blocks by hand. Encryption XORs each plain block into the previous cipher block
 * and enciphers the result; decryption deciphers a block and then XORs the previous cipher block
 * out again. No chain state outlives a call. The blob functions only fetch the process's setting
 * and pass it on, or return false before they touch the output.
 */
#include "clientlib/qt/stored_field_cipher.h"

#include <crypto++/aes.h>
#include <crypto++/secblock.h>

#include <cstdint>
#include <cstring>

namespace {

using Block = CryptoPP::FixedSizeSecBlock<uint8_t, kStoredFieldBlockSize>;

void xor_into(uint8_t* target, const uint8_t* other) {
    for (std::size_t i = 0; i < kStoredFieldBlockSize; ++i) target[i] ^= other[i];
}

}  // namespace

void stored_field_encrypt(const StoredFieldKey& key, void* out, const void* in, std::size_t length) {
    const CryptoPP::AES::Encryption aes(key.key.data(), key.key.size());
    Block chain;
    std::memcpy(chain.data(), key.iv.data(), kStoredFieldBlockSize);
    auto* target = static_cast<uint8_t*>(out);
    const auto* source = static_cast<const uint8_t*>(in);
    // The whole next block must fit: a length of 40 handles offsets 0 and 16 and leaves the last 8
    // bytes alone.
    for (std::size_t offset = 0; offset + kStoredFieldBlockSize <= length; offset += kStoredFieldBlockSize) {
        xor_into(chain.data(), source + offset);
        // Enciphers in place, so the chain then holds the cipher block that is both written out
        // and mixed into the next plain block.
        aes.ProcessBlock(chain.data());
        std::memcpy(target + offset, chain.data(), kStoredFieldBlockSize);
    }
}

void stored_field_decrypt(const StoredFieldKey& key, void* out, const void* in, std::size_t length) {
    const CryptoPP::AES::Decryption aes(key.key.data(), key.key.size());
    Block chain;
    Block cipher;
    Block plain;
    std::memcpy(chain.data(), key.iv.data(), kStoredFieldBlockSize);
    auto* target = static_cast<uint8_t*>(out);
    const auto* source = static_cast<const uint8_t*>(in);
    for (std::size_t offset = 0; offset + kStoredFieldBlockSize <= length; offset += kStoredFieldBlockSize) {
        // Copied before anything is written: when `out` is `in`, the plain block overwrites this
        // cipher block, which the next round still needs for its chain.
        std::memcpy(cipher.data(), source + offset, kStoredFieldBlockSize);
        aes.ProcessBlock(cipher.data(), plain.data());
        xor_into(plain.data(), chain.data());
        std::memcpy(target + offset, plain.data(), kStoredFieldBlockSize);
        chain = cipher;
    }
}

bool aes_encrypt_blob(void* out, const void* in, std::size_t length) {
    const std::optional<StoredFieldKey>& key = stored_field_key();
    if (!key) return false;
    stored_field_encrypt(*key, out, in, length);
    return true;
}

bool aes_decrypt_blob(void* out, const void* in, std::size_t length) {
    const std::optional<StoredFieldKey>& key = stored_field_key();
    if (!key) return false;
    stored_field_decrypt(*key, out, in, length);
    return true;
}
