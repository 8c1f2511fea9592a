/*
 * Enciphers or deciphers one record in place, under a key derived from the session key in the slot
 * that the request names. Requests are validated before any data is touched.
 */
#include "cryptlib/record.h"

#include "cryptlib/chaining.h"
#include "cryptlib/cipher_index.h"
#include "cryptlib/link_keys.h"

namespace cryptlib {

CryptStatus ProtectRecord(KeyPairTable& table, RecordRequest& request) {
    if (request.flags == 0) return kCryptFailure;
    const bool protect = (request.flags & kRecordProtect) != 0;
    // Flags that hold only other bits, such as kRecordCheck alone, end here with a different code
    // from flags of zero.
    if (!protect && (request.flags & kRecordUnprotect) == 0) return kCryptInvalidParameter;
    const std::size_t length = request.data.size();
    if (length < kMinRecordLength) return kCryptFailure;
    const KeyPairSlot* slot = table.Find(request.key_id);
    if (!slot || request.cipher_index > kMaxCipherIndex) return kCryptFailure;

    LinkKey k;
    EncodeSessionKey(*slot, std::span<uint8_t, 16>(k.data(), k.size()));
    const LinkKey record_key = RecordKey(View(k), (request.flags & kRecordDerivedKey) != 0);
    // Splits the data into whole blocks and a tail: 21 bytes give 2 blocks, 16 full bytes and a
    // tail of 5, which is passed on separately.
    const std::size_t blocks = length / kRc5BlockSize;
    const std::size_t full = blocks * kRc5BlockSize;
    const bool checked = (request.flags & kRecordCheck) != 0;
    // The check always follows index 3's rule (16 bytes, no limit) with K as
    // the key, whatever index enciphers the record.
    if (protect) {
        // The check covers the plain bytes, so it must be computed before they are enciphered in
        // place; on the way back it is verified after deciphering.
        if (checked) ComputeCheckBytes(request.check, request.data, View(k), kRecordCipherIndex);
        const auto cipher = NewRc5Encryption(View(record_key), request.cipher_index);
        return ChainEncrypt(*cipher, request.data, request.cipher_index, blocks, kRc5BlockSize, full, length - full);
    }
    const auto cipher = NewRc5Decryption(View(record_key), request.cipher_index);
    const CryptStatus status =
        ChainDecrypt(*cipher, request.data, request.cipher_index, blocks, kRc5BlockSize, full, length - full);
    if (!checked) return status;
    return VerifyCheckBytes(request.check, request.data, View(k), kRecordCipherIndex);
}

CryptStatus ProtectRecord(RecordRequest& request) { return ProtectRecord(ProcessKeyPairTable(), request); }

}  // namespace cryptlib
