// The per-connection crypto state: the session key taken over from the key
// exchange, and the digests and switches that packet protection and the
// authenticators share.
#pragma once

#include "cryptlib/key_exchange.h"
#include "cryptlib/status.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

namespace cryptlib {

constexpr std::size_t kSessionKeySize = 16;
constexpr std::size_t kSessionKeySlots = 4;
constexpr std::size_t kContextDigestSize = 16;

struct CryptDataContext {
    CryptDataContext();
    ~CryptDataContext();
    CryptDataContext(const CryptDataContext&) = delete;
    CryptDataContext& operator=(const CryptDataContext&) = delete;

    uint32_t reserved = 0;
    int32_t key_count = 1;  // the key list holds one key for the whole connection
    uint32_t key_time_ms = 0;
    std::unique_ptr<KeyPairSlot> key_pair;  // taken over by InstallSessionKey
    std::unique_ptr<std::recursive_mutex> key_mutex;
    // Who holds the key list, for diagnosing a stuck lock.
    uint32_t lock_depth = 0;
    const char* lock_file = nullptr;
    uint32_t lock_line = 0;
    uint8_t session_keys[kSessionKeySlots][kSessionKeySize] = {};
    uint8_t server_authenticator_digest[kContextDigestSize] = {};
    uint8_t client_check_digest[kContextDigestSize] = {};
    uint8_t reserved_bytes[16] = {};
    int32_t block_size = 0;
    uint32_t packet_protection_enabled = 0;
    uint32_t client_check_digest_recorded = 0;
    uint32_t session_key_installed = 0;
    uint32_t server_authenticator_recorded = 0;
};

// Moves the key pair of key_id out of the table into the context and makes
// the low 16 bytes of its decrypted value the session key. kCryptFailure, and
// the context unchanged, when no slot has the key id.
CryptStatus InstallSessionKey(KeyPairTable& table, CryptDataContext& context, uint32_t key_id);
CryptStatus InstallSessionKey(CryptDataContext& context, uint32_t key_id);

// 1 and the key of list entry index when index < key count, else 0.
int GetSessionKey(CryptDataContext& context, int32_t index, std::span<uint8_t, kSessionKeySize> out);

// Releases the key pair and the mutex and wipes every field.
void DestroyCryptDataContext(CryptDataContext& context);

}  // namespace cryptlib
