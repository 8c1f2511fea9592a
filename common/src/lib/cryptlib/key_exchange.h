// The server's half of the session-key exchange: one RSA key pair per
// connection, kept in a table between the two handshake messages, and the
// private operation that recovers the device's session key from its key
// block.
#pragma once

#include "cryptlib/status.h"

#include <crypto++/integer.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace cryptlib {

constexpr std::size_t kKeyPairTableSize = 100;
constexpr uint32_t kMaxModulusBits = 1024;
constexpr std::size_t kModulusFieldSize = kMaxModulusBits / 8;
// Below this a key cannot be described in whole 32-bit words to a device, and
// the prime range of the generator would be empty.
constexpr uint32_t kMinModulusBits = 32;
// The device refuses a public exponent above 20; only these two are handed
// out.
constexpr uint32_t kFirstPublicExponent = 17;
constexpr uint32_t kLastPublicExponent = 19;

// One RSA key pair and the value last decrypted with it. Crypto++ wipes the
// integers' storage when they are destroyed.
struct KeyPairSlot {
    uint32_t key_id = 0;
    CryptoPP::Integer p;
    CryptoPP::Integer q;
    CryptoPP::Integer lambda;  // lcm(p - 1, q - 1)
    uint32_t e = 0;
    CryptoPP::Integer m;  // zero until SetSessionKey
};

struct KeyPairRequest {
    uint32_t key_id = 0;                               // in
    uint32_t bit_count = 0;                            // in: even, kMinModulusBits..1024
    uint32_t public_exponent = 0;                      // out
    uint32_t modulus_length = 0;                       // out: bytes of the modulus
    std::array<uint8_t, kModulusFieldSize> modulus{};  // out: big-endian
};

struct SessionKeyRequest {
    uint32_t key_id = 0;
    uint32_t bit_count = 0;                              // only the first bit_count / 8 bytes of the block are used
    std::array<uint8_t, kModulusFieldSize> key_block{};  // RSA ciphertext, big-endian
};

// The key pairs of a process, found by key id.
class KeyPairTable {
public:
    KeyPairSlot* Find(uint32_t key_id);
    // Removes the slot of key_id, if any, and hands it to the caller.
    std::unique_ptr<KeyPairSlot> Take(uint32_t key_id);
    // Puts slot into the first empty entry; false (slot dropped) when full.
    bool Insert(std::unique_ptr<KeyPairSlot> slot);
    std::size_t Count() const;

private:
    std::array<std::unique_ptr<KeyPairSlot>, kKeyPairTableSize> entries_;
};

// The session key a slot's decrypted value carries: its 16 low-order bytes,
// big-endian.
void EncodeSessionKey(const KeyPairSlot& slot, std::span<uint8_t, 16> out);

// The one table of this process, used by the handshake.
KeyPairTable& ProcessKeyPairTable();

// The smallest exponent from 17 to 19 that is coprime to lambda, or 0 when
// neither is.
uint32_t ChoosePublicExponent(const CryptoPP::Integer& lambda);

// Makes a fresh key pair under the request's key id (replacing an earlier one
// of that id) and hands out e and the modulus. kCryptFailure for a bit count
// that is odd or out of range; kCryptNoResources when the table is full.
CryptStatus GenerateKeyPair(KeyPairTable& table, KeyPairRequest& request);
CryptStatus GenerateKeyPair(KeyPairRequest& request);

// Applies the private key of the request's key id to its key block (raw RSA,
// no padding) and keeps the result in the slot. kCryptFailure when no slot
// has the key id or the bit count exceeds the block.
CryptStatus SetSessionKey(KeyPairTable& table, const SessionKeyRequest& request);
CryptStatus SetSessionKey(const SessionKeyRequest& request);

}  // namespace cryptlib
