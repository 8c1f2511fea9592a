// Record protection: the large handshake blocks (the client descriptor's
// protected sections, the server description) enciphered as a whole under a
// key derived from the session key still held in the key-pair slot, with an
// optional 16-byte check over the plain bytes.
#pragma once

#include "cryptlib/key_exchange.h"
#include "cryptlib/status.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace cryptlib {

constexpr uint8_t kRecordProtect = 1;
constexpr uint8_t kRecordUnprotect = 2;  // ignored when protect is also set
constexpr uint8_t kRecordCheck = 4;
constexpr uint8_t kRecordDerivedKey = 8;
constexpr unsigned kRecordCipherIndex = 3;  // every record of the link uses it
constexpr std::size_t kRecordCheckSize = 16;
constexpr std::size_t kMinRecordLength = 8;

struct RecordRequest {
    uint32_t key_id = 0;
    uint8_t flags = 0;
    uint8_t cipher_index = kRecordCipherIndex;
    uint16_t reserved = 0;
    uint8_t check[kRecordCheckSize] = {};
    std::span<uint8_t> data;  // processed in place
};

// 0; kCryptInvalidParameter for flags that ask for neither protect nor
// unprotect; kCryptFailure for flags zero, data under 8 bytes, no slot for
// the key id, a cipher index above 3 or a check that does not match (the data
// then holds the deciphered, unverified bytes).
CryptStatus ProtectRecord(KeyPairTable& table, RecordRequest& request);
CryptStatus ProtectRecord(RecordRequest& request);

}  // namespace cryptlib
