/*
 * Makes, records and checks the salted MD5 digests that prove knowledge of the secret S. The salt
 * travels inside the 16-byte field, so the other side takes it from there, computes the digest
 * anew and compares the part that was sent. The two recording functions store complete digests in
 * the CryptDataContext and set a flag each; whichever runs second switches packet protection on.
 */
#include "cryptlib/authenticators.h"

#include "cryptlib/digest.h"
#include "cryptlib/random.h"
#include "cryptlib/system_secret.h"
#include "sys/log.h"

#include <crypto++/misc.h>
#include <crypto++/secblock.h>

#include <algorithm>
#include <initializer_list>

namespace cryptlib {
namespace {

using Digest = CryptoPP::FixedSizeSecBlock<uint8_t, kMd5DigestSize>;

// The field holds 2 + 4 + 10 = 16 bytes: digest bytes 0 and 1, the salt at 2 to 5, digest bytes 2
// to 11 at 6 to 15. The last four digest bytes do not travel.
constexpr std::size_t kSaltOffset = 2;
constexpr std::size_t kSaltSize = 4;
constexpr std::size_t kDigestTailOffset = kSaltOffset + kSaltSize;  // digest bytes 2..11 follow the salt
constexpr std::size_t kDigestTailSize = 10;

std::span<const uint8_t, kSaltSize> SaltOf(ConstAuthenticatorField field) {
    return field.subspan<kSaltOffset, kSaltSize>();
}

// MD5 over the parts in order; a null part stands for S.
Digest Md5WithSecret(std::initializer_list<std::span<const uint8_t>> parts) {
    // A SecBlock wipes its memory when it is destroyed, so this copy of S does not stay on the
    // stack.
    CryptoPP::FixedSizeSecBlock<uint8_t, kSystemSecretSize> secret;
    SystemSecret(std::span<uint8_t, kSystemSecretSize>(secret.data(), secret.size()));
    Md5Context context;
    Md5Init(context);
    for (const auto& part : parts) {
        // The null pointer alone marks the place of S, so a real part must not have one, even when
        // it is empty.
        Md5Update(context, part.data() ? part : std::span<const uint8_t>(secret.data(), secret.size()));
    }
    Digest digest;
    Md5Final(std::span<uint8_t, kMd5DigestSize>(digest.data(), kMd5DigestSize), context);
    return digest;
}

// A default-constructed span has a null data pointer, which is the mark Md5WithSecret looks for.
constexpr std::span<const uint8_t> kSecret{};

// D_A = MD5(reserved | salt | tag | S)
Digest ServerDigest(std::span<const uint8_t, kSaltSize> salt, ServerTag tag, ServerReserved reserved) {
    return Md5WithSecret({reserved, salt, tag, kSecret});
}

// D_C = MD5(depth | salt | credentials | S | depth)
Digest ClientDigest(std::span<const uint8_t, kSaltSize> salt, CredentialBytes credentials, DepthBytes depth) {
    return Md5WithSecret({depth, salt, credentials, kSecret, depth});
}

// Digest bytes 0 and 1 before the salt, bytes 2 to 11 behind it.
void PlaceDigest(AuthenticatorField field, const Digest& digest) {
    std::copy_n(digest.begin(), kSaltOffset, field.begin());
    std::copy_n(digest.begin() + kSaltOffset, kDigestTailSize, field.begin() + kDigestTailOffset);
}

// Both parts are compared before the results are joined; with the calls inside the &&, a wrong
// head would skip the tail and the time taken would tell them apart.
bool FieldCarriesDigest(ConstAuthenticatorField field, const Digest& digest) {
    const bool head = CryptoPP::VerifyBufsEqual(field.data(), digest.data(), kSaltOffset);
    const bool tail =
        CryptoPP::VerifyBufsEqual(field.data() + kDigestTailOffset, digest.data() + kSaltOffset, kDigestTailSize);
    return head && tail;
}

// Runs after either digest is recorded, so the two may arrive in any order.
void EnableWhenBothRecorded(CryptDataContext& context) {
    if (context.server_authenticator_recorded && context.client_check_digest_recorded) {
        EnablePacketProtection(context);
    }
}

}  // namespace

CryptStatus MakeServerAuthenticator(AuthenticatorField field, ServerTag tag, ServerReserved reserved) {
    const uint32_t salt = RandomWord(0);
    // The salt goes in low byte first, 11223344 hex as 44 33 22 11, and must be in place before
    // SaltOf reads it back for the digest.
    for (std::size_t i = 0; i < kSaltSize; ++i) field[kSaltOffset + i] = uint8_t(salt >> (8 * i));
    PlaceDigest(field, ServerDigest(SaltOf(field), tag, reserved));
    return kCryptSuccess;
}

CryptStatus RecordServerAuthenticator(CryptDataContext& context, ConstAuthenticatorField field, ServerTag tag,
                                      ServerReserved reserved) {
    // Computed again because the field carries just 12 of the 16 digest bytes. The sent bytes are
    // not compared here.
    const Digest digest = ServerDigest(SaltOf(field), tag, reserved);
    std::copy_n(digest.begin(), kMd5DigestSize, context.server_authenticator_digest);
    context.server_authenticator_recorded = 1;
    EnableWhenBothRecorded(context);
    return kCryptSuccess;
}

CryptStatus RecordClientCheckValue(KeyPairTable& table, CryptDataContext& context, ConstAuthenticatorField field,
                                   CredentialBytes credentials, DepthBytes depth, uint32_t key_id) {
    InstallSessionKey(table, context, key_id);  // the slot is known to exist by now
    // Success here says nothing about whether the client's value matched; that is the task of
    // VerifyClientCheckValue.
    const Digest digest = ClientDigest(SaltOf(field), credentials, depth);
    std::copy_n(digest.begin(), kMd5DigestSize, context.client_check_digest);
    context.client_check_digest_recorded = 1;
    EnableWhenBothRecorded(context);
    return kCryptSuccess;
}

CryptStatus RecordClientCheckValue(CryptDataContext& context, ConstAuthenticatorField field,
                                   CredentialBytes credentials, DepthBytes depth, uint32_t key_id) {
    return RecordClientCheckValue(ProcessKeyPairTable(), context, field, credentials, depth, key_id);
}

CryptStatus VerifyClientCheckValue(ConstAuthenticatorField field, CredentialBytes credentials, DepthBytes depth) {
    // Comes first so that neither a matching digest nor the marker is accepted while the secret is
    // refused.
    if (SystemSecretIsRefused()) return kCryptFailure;
    if (FieldCarriesDigest(field, ClientDigest(SaltOf(field), credentials, depth))) {
        return kCryptSuccess;
    }
    const auto marker = CheckValueMarker();
    // The marker is optional and is tested before it is dereferenced; only the field's leading
    // bytes, as many as the marker has, are compared.
    if (marker && SystemSecretIsDefault() && CryptoPP::VerifyBufsEqual(field.data(), marker->data(), marker->size())) {
        HV_LOG(LOG_LEVEL_WARN, "Device passed the client check by the check-value marker, not by the system secret");
        return kCryptSuccess;
    }
    return kCryptFailure;
}

CryptStatus EnablePacketProtection(CryptDataContext& context) {
    uint8_t secret[kSystemSecretSize];
    SystemSecret(secret);  // derived now at the latest
    // The bytes themselves are not used here, and a plain array, unlike a SecBlock, does not wipe
    // itself.
    CryptoPP::SecureWipeArray(secret, kSystemSecretSize);
    context.block_size = 8;
    context.packet_protection_enabled = 1;
    return kCryptSuccess;
}

}  // namespace cryptlib
