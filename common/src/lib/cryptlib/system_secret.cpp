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
    bool is_default = true;
    bool refused = false;
    std::optional<std::array<uint8_t, 11>> marker = linkwire::kCheckValueMarker;
};

SecretState& State() {
    static SecretState state;
    return state;
}

struct ReadMaterial {
    CryptoPP::SecByteBlock material;  // empty when missing or refused
    bool missing = false;
    std::string refusal;
};

// Reads at most kMaxKeyMaterialSize + 1 bytes of a file that only its owner
// (root or this process's user) can read or write.
ReadMaterial ReadKeyMaterial(const std::string& path) {
    ReadMaterial result;
    CryptoPP::SecByteBlock material(kMaxKeyMaterialSize + 1);
    const linkwire::KeyMaterialRead read =
        linkwire::ReadKeyMaterialFile(path, std::span<uint8_t>(material.data(), material.size()), kMaxKeyMaterialSize);
    result.missing = read.missing;
    result.refusal = read.refusal;
    if (read.refusal.empty() && !read.missing) {
        material.resize(read.size);  // SecBlock wipes what it drops
        result.material = std::move(material);
    }
    return result;
}

}  // namespace

CryptStatus DeriveSystemSecret(std::span<const uint8_t> material) {
    SecretState& state = State();
    state.refused = false;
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
    if (state.refused) {
        std::fill(out.begin(), out.end(), 0);
        return kCryptFailure;
    }
    if (!state.derived) DeriveSystemSecret({});
    std::copy_n(state.secret.data(), kSystemSecretSize, out.begin());
    return kCryptSuccess;
}

KeyMaterialLoad LoadSystemSecret(const std::string& path) {
    const ReadMaterial read = ReadKeyMaterial(path);
    if (!read.refusal.empty()) {
        SecretState& state = State();
        CryptoPP::SecureWipeBuffer(state.secret.data(), state.secret.size());
        state.refused = true;
        state.is_default = false;
        HV_LOG(LOG_LEVEL_FAULT, "Device-link key file %s refused: %s; every device handshake is refused", path.c_str(),
               read.refusal.c_str());
        return {KeyMaterialSource::kRefused, read.refusal};
    }
    DeriveSystemSecret(std::span<const uint8_t>(read.material.data(), read.material.size()));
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
