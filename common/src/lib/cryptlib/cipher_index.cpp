/*
 * Turns a cipher index into its parameters and makes or compares check bytes by them. Both check
 * functions look up the index first and succeed without hashing when it has no check; otherwise
 * they share one digest routine, so the bytes written and the bytes expected follow the same rule.
 * Nothing is kept between calls.
 */
#include "cryptlib/cipher_index.h"

#include "cryptlib/digest.h"

#include <crypto++/misc.h>

#include <algorithm>
#include <array>

namespace cryptlib {
namespace {

// The row number is the cipher index, and the columns follow the field order of CipherIndexParams.
constexpr CipherIndexParams kCipherIndexTable[kMaxCipherIndex + 1] = {
    {8, 1, 0, 0},
    {16, 1, 3, 10},
    {20, 1, 3, kCheckLimitNone},
    {20, 3, 16, kCheckLimitNone},
};

// The limit cuts data and key separately: at index 1, 100 bytes of data and a 16-byte key put 10 +
// 10 bytes into the MD5. Taking the minimum keeps first() within the span, also for
// kCheckLimitNone.
std::array<uint8_t, kMd5DigestSize> CheckDigest(std::span<const uint8_t> data, std::span<const uint8_t> key,
                                                std::size_t limit) {
    Md5Context context;
    Md5Init(context);
    Md5Update(context, data.first(std::min(data.size(), limit)));
    Md5Update(context, key.first(std::min(key.size(), limit)));
    std::array<uint8_t, kMd5DigestSize> digest;
    Md5Final(digest, context);
    return digest;
}

}  // namespace

CipherIndexParams CipherIndexInfo(unsigned cipher_index) {
    if (cipher_index > kMaxCipherIndex) return {0, 0, 0, 0};
    return kCipherIndexTable[cipher_index];
}

CryptStatus ComputeCheckBytes(std::span<uint8_t> out, std::span<const uint8_t> data, std::span<const uint8_t> key,
                              unsigned cipher_index) {
    const auto params = CipherIndexInfo(cipher_index);
    // Taken for index 0 and for any index above 3, whose parameters are all zero; out may then be
    // empty and is not written.
    if (params.check_bytes == 0) return kCryptSuccess;
    if (out.size() < params.check_bytes) return kCryptFailure;
    auto digest = CheckDigest(data, key, params.check_limit);
    std::copy_n(digest.begin(), params.check_bytes, out.begin());
    CryptoPP::SecureWipeArray(digest.data(), digest.size());
    return kCryptSuccess;
}

CryptStatus VerifyCheckBytes(std::span<const uint8_t> expected, std::span<const uint8_t> data,
                             std::span<const uint8_t> key, unsigned cipher_index) {
    const auto params = CipherIndexInfo(cipher_index);
    if (params.check_bytes == 0) return kCryptSuccess;
    // Must precede the comparison, which reads check_bytes bytes from expected. Bytes beyond those
    // are ignored.
    if (expected.size() < params.check_bytes) return kCryptFailure;
    auto digest = CheckDigest(data, key, params.check_limit);
    const bool equal = CryptoPP::VerifyBufsEqual(digest.data(), expected.data(), params.check_bytes);
    CryptoPP::SecureWipeArray(digest.data(), digest.size());
    return equal ? kCryptSuccess : kCryptFailure;
}

}  // namespace cryptlib
