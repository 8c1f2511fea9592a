/*
 * Takes a key pair from the exchange table into a connection's context, hands out copies of the
 * session key under the context's mutex, and clears it all at the end. SetSessionKey has to run
 * before InstallSessionKey, because the key is encoded from the value it stores in the slot.
 */
#include "cryptlib/crypt_context.h"

#include <crypto++/misc.h>

namespace cryptlib {

CryptDataContext::CryptDataContext() : key_mutex(std::make_unique<std::recursive_mutex>()) {}

CryptDataContext::~CryptDataContext() { DestroyCryptDataContext(*this); }

CryptStatus InstallSessionKey(KeyPairTable& table, CryptDataContext& context, uint32_t key_id) {
    // Take empties the table entry, so a second install of the same key id fails until a new pair
    // is generated under it.
    std::unique_ptr<KeyPairSlot> slot = table.Take(key_id);
    if (!slot) return kCryptFailure;
    // Encoded before the move below, which leaves slot null.
    EncodeSessionKey(*slot, context.session_keys[0]);
    context.key_pair = std::move(slot);
    context.session_key_installed = 1;
    return kCryptSuccess;
}

CryptStatus InstallSessionKey(CryptDataContext& context, uint32_t key_id) {
    return InstallSessionKey(ProcessKeyPairTable(), context, key_id);
}

int GetSessionKey(CryptDataContext& context, int32_t index, std::span<uint8_t, kSessionKeySize> out) {
    // A context already destroyed has no mutex and reports no key.
    if (!context.key_mutex) return 0;
    int found = 0;
    {
        std::lock_guard lock(*context.key_mutex);
        ++context.lock_depth;
        context.lock_file = __FILE__;
        context.lock_line = __LINE__;
        // With key_count at 1 only index 0 passes; the slot bound keeps a larger count from
        // reading past the array. On a miss out is left untouched.
        if (index >= 0 && index < context.key_count && std::size_t(index) < kSessionKeySlots) {
            std::copy_n(context.session_keys[index], kSessionKeySize, out.begin());
            found = 1;
        }
        --context.lock_depth;  // under the lock: another reader counts at the same time
    }
    return found;
}

// Also run by the destructor, so an explicit call earlier means it runs twice; resetting null
// pointers and wiping zeros again does no harm.
void DestroyCryptDataContext(CryptDataContext& context) {
    context.key_pair.reset();
    context.key_mutex.reset();
    context.reserved = 0;
    context.key_count = 0;
    context.key_time_ms = 0;
    context.lock_depth = 0;
    context.lock_file = nullptr;
    context.lock_line = 0;
    // Plain stores to an object about to die may be optimized away, which the Crypto++ wipe
    // prevents. The pointer is to a byte, so sizeof is the element count: 4 * 16 = 64.
    CryptoPP::SecureWipeBuffer(&context.session_keys[0][0], sizeof(context.session_keys));
    CryptoPP::SecureWipeBuffer(context.server_authenticator_digest, sizeof(context.server_authenticator_digest));
    CryptoPP::SecureWipeBuffer(context.client_check_digest, sizeof(context.client_check_digest));
    CryptoPP::SecureWipeBuffer(context.reserved_bytes, sizeof(context.reserved_bytes));
    context.block_size = 0;
    context.packet_protection_enabled = 0;
    context.client_check_digest_recorded = 0;
    context.session_key_installed = 0;
    context.server_authenticator_recorded = 0;
}

}  // namespace cryptlib
