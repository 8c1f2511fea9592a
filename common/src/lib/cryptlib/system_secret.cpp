/*
 * Keeps the system secret S in one process-wide state and derives it from a key file, from given
 * bytes or from the built-in material. LoadSystemSecret either derives S anew or marks it refused,
 * and SystemSecret consults that mark before handing out a copy. If nothing was loaded, the first
 * SystemSecret call derives S from the built-in material.
 */
#include "cryptlib/system_secret.h"

#include "cryptlib/digest.h"
#include "linkwire/key_material_file.h"
#include "linkwire/link_secrets.h"
#include "sys/log.h"

#include <crypto++/misc.h>
#include <crypto++/secblock.h>

#include <algorithm>

namespace cryptlib {
namespace {

// Derived on the handshake thread before any other thread of the link
// process exists, so no lock guards them.
struct SecretState {
    CryptoPP::FixedSizeSecBlock<uint8_t, kSystemSecretSize> secret;
    bool derived = false;
    // Starts out true to match the built-in derivation that SystemSecret performs when nothing has
    // been loaded.
    bool is_default = true;
    bool refused = false;
    std::optional<std::array<uint8_t, 11>> marker = linkwire::kCheckValueMarker;
};

SecretState& State() {
    static SecretState state;
    return state;
}

}  // namespace

// Also ends an earlier refusal, so any successful load or direct call makes S available again.
CryptStatus DeriveSystemSecret(std::span<const uint8_t> material) {
    SecretState& state = State();
    state.refused = false;
    // Decided from the caller's bytes before they are replaced: 0 or 521 bytes select the built-in
    // material, 520 are used as given.
    state.is_default = material.empty() || material.size() > kMaxKeyMaterialSize;
    if (state.is_default) material = linkwire::kDefaultKeyMaterial;
    Md5Context context;
    Md5Init(context);
    Md5Update(context, material);
    Md5Final(std::span<uint8_t, kMd5DigestSize>(state.secret.data(), kMd5DigestSize), context);
    state.derived = true;
    return kCryptSuccess;
}

CryptStatus SystemSecret(std::span<uint8_t, kSystemSecretSize> out) {
    SecretState& state = State();
    // Tested before derived, because a refused load leaves derived as it was; otherwise the wiped
    // block could be given out as S, or the built-in material could step in.
    if (state.refused) {
        std::fill(out.begin(), out.end(), 0);
        return kCryptFailure;
    }
    if (!state.derived) DeriveSystemSecret({});
    std::copy_n(state.secret.data(), kSystemSecretSize, out.begin());
    return kCryptSuccess;
}

KeyMaterialLoad LoadSystemSecret(const std::string& path) {
    // One byte more than a file may hold, so that a longer one shows; the
    // block wipes itself.
    CryptoPP::SecByteBlock material(kMaxKeyMaterialSize + 1);
    const linkwire::KeyMaterialRead read =
        linkwire::ReadKeyMaterialFile(path, std::span<uint8_t>(material.data(), material.size()), kMaxKeyMaterialSize);
    if (!read.refusal.empty()) {
        SecretState& state = State();
        // An S from an earlier load must not outlive the refusal of its replacement.
        CryptoPP::SecureWipeBuffer(state.secret.data(), state.secret.size());
        state.refused = true;
        state.is_default = false;
        HV_LOG(LOG_LEVEL_FAULT, "Device-link key file %s refused: %s; every device handshake is refused", path.c_str(),
               read.refusal.c_str());
        return {KeyMaterialSource::kRefused, read.refusal};
    }
    // A missing file reads as no bytes: the built-in material serves.
    DeriveSystemSecret(std::span<const uint8_t>(material.data(), read.size));
    if (SystemSecretIsDefault()) {
        HV_LOG(LOG_LEVEL_WARN, "Device link uses the built-in key material; put the installation's own into %s",
               path.c_str());
        return {KeyMaterialSource::kBuiltIn, {}};
    }
    return {KeyMaterialSource::kInstalled, {}};
}

bool SystemSecretIsDefault() { return State().is_default; }

bool SystemSecretIsRefused() { return State().refused; }

void SetCheckValueMarker(const std::optional<std::array<uint8_t, 11>>& marker) { State().marker = marker; }

std::optional<std::array<uint8_t, 11>> CheckValueMarker() { return State().marker; }

}  // namespace cryptlib
