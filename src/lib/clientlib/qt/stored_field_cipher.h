// Enciphered fields of stored files: AES-256 in CBC mode over whole 16-byte
// blocks, every field starting again from the IV, no padding scheme (callers
// pad their fields to whole blocks). Fixed key and IV: equal plain fields
// give equal enciphered ones.
#pragma once

#include "clientlib/qt/stored_field_key.h"

#include <cstddef>

constexpr std::size_t kStoredFieldBlockSize = 16;

// Enciphers the length / 16 whole blocks at `in` into `out` (which may be
// `in`); a shorter length does nothing and bytes after the last whole block
// are not touched.
void stored_field_encrypt(const StoredFieldKey& key, void* out, const void* in, std::size_t length);
// The inverse, with the same rules.
void stored_field_decrypt(const StoredFieldKey& key, void* out, const void* in, std::size_t length);

// The same under the installation's setting (stored_field_key). False, with
// `out` untouched, while the key file is refused.
bool aes_encrypt_blob(void* out, const void* in, std::size_t length);
bool aes_decrypt_blob(void* out, const void* in, std::size_t length);
