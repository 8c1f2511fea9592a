// The digests by which server and device show each other that they share the
// system secret S: the server authenticator in the server description and
// the client check value in the client descriptor. Both digests also feed
// the packet key, so packet protection starts once both are known.
#pragma once

#include "cryptlib/crypt_context.h"
#include "cryptlib/key_exchange.h"
#include "cryptlib/status.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace cryptlib {

constexpr std::size_t kAuthenticatorSize = 16;
constexpr std::size_t kServerTagSize = 8;
constexpr std::size_t kServerReservedSize = 2;
constexpr std::size_t kCredentialBytesSize = 128;  // descriptor bytes 344..471
constexpr std::size_t kDepthBytesSize = 4;         // descriptor bytes 480..483

using AuthenticatorField = std::span<uint8_t, kAuthenticatorSize>;
using ConstAuthenticatorField = std::span<const uint8_t, kAuthenticatorSize>;
using ServerTag = std::span<const uint8_t, kServerTagSize>;
using ServerReserved = std::span<const uint8_t, kServerReservedSize>;
using CredentialBytes = std::span<const uint8_t, kCredentialBytesSize>;
using DepthBytes = std::span<const uint8_t, kDepthBytesSize>;

// Draws a salt and fills the field: digest bytes 0 and 1, the salt, digest
// bytes 2 to 11.
CryptStatus MakeServerAuthenticator(AuthenticatorField field, ServerTag tag, ServerReserved reserved);

// Keeps the full digest of the field's salt in the context.
CryptStatus RecordServerAuthenticator(CryptDataContext& context, ConstAuthenticatorField field, ServerTag tag,
                                      ServerReserved reserved);

// Installs the session key of key_id into the context and keeps the full
// client check digest of the field's salt.
CryptStatus RecordClientCheckValue(KeyPairTable& table, CryptDataContext& context, ConstAuthenticatorField field,
                                   CredentialBytes credentials, DepthBytes depth, uint32_t key_id);
CryptStatus RecordClientCheckValue(CryptDataContext& context, ConstAuthenticatorField field,
                                   CredentialBytes credentials, DepthBytes depth, uint32_t key_id);

// 0 when the field carries the check digest of the descriptor bytes, or
// begins with the check-value marker while that is accepted and S comes from
// the built-in material (logged each time); else kCryptFailure, and always
// while the key file is refused. Compared in constant time.
CryptStatus VerifyClientCheckValue(ConstAuthenticatorField field, CredentialBytes credentials, DepthBytes depth);

CryptStatus EnablePacketProtection(CryptDataContext& context);

}  // namespace cryptlib
