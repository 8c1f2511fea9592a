#include "cryptlib/system_secret.h"

#include "cryptlib/digest.h"
#include "linkwire/link_secrets.h"
#include "sys/log.h"

#include <crypto++/misc.h>
#include <crypto++/secblock.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cryptlib {
namespace {

// Derived on the handshake thread before any other thread of the link
// process exists, so no lock guards them.
struct SecretState {
    CryptoPP::FixedSizeSecBlock<uint8_t, kSystemSecretSize> secret;
    bool derived = false;
    bool is_default = true;
    std::optional<std::array<uint8_t, 11>> marker = linkwire::kCheckValueMarker;
};

SecretState& State() {
    static SecretState state;
    return state;
}

// Reads at most kMaxKeyMaterialSize + 1 bytes of a file that only its owner
// (root or this process's user) can read or write. Empty on refusal.
CryptoPP::SecByteBlock ReadKeyMaterial(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno != ENOENT) {
            HV_LOG(LOG_LEVEL_ERROR, "Cannot open device-link key file %s: %s", path.c_str(),
                   std::strerror(errno));
        }
        return CryptoPP::SecByteBlock();
    }
    CryptoPP::SecByteBlock material(kMaxKeyMaterialSize + 1);
    struct stat info {};
    std::size_t filled = 0;
    bool acceptable = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                      (info.st_mode & (S_IRWXG | S_IRWXO)) == 0 &&
                      (info.st_uid == 0 || info.st_uid == geteuid());
    if (!acceptable) {
        HV_LOG(LOG_LEVEL_ERROR,
               "Device-link key file %s refused: it must be a regular file that only its owner "
               "(root) can read and write",
               path.c_str());
    }
    while (acceptable && filled < material.size()) {
        const ssize_t got = read(fd, material.data() + filled, material.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            HV_LOG(LOG_LEVEL_ERROR, "Cannot read device-link key file %s: %s", path.c_str(),
                   std::strerror(errno));
            acceptable = false;
        }
        if (got <= 0) break;
        filled += std::size_t(got);
    }
    close(fd);
    if (acceptable && (filled == 0 || filled > kMaxKeyMaterialSize)) {
        HV_LOG(LOG_LEVEL_ERROR, "Device-link key file %s refused: it must hold 1 to %zu bytes",
               path.c_str(), kMaxKeyMaterialSize);
        acceptable = false;
    }
    if (!acceptable) return CryptoPP::SecByteBlock();
    material.resize(filled);  // SecBlock wipes what it drops
    return material;
}

}  // namespace

CryptStatus DeriveSystemSecret(std::span<const uint8_t> material) {
    SecretState& state = State();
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
    if (!state.derived) DeriveSystemSecret({});
    std::copy_n(state.secret.data(), kSystemSecretSize, out.begin());
    return kCryptSuccess;
}

bool LoadSystemSecret(const std::string& path) {
    const CryptoPP::SecByteBlock material = ReadKeyMaterial(path);
    DeriveSystemSecret(std::span<const uint8_t>(material.data(), material.size()));
    if (SystemSecretIsDefault()) {
        HV_LOG(LOG_LEVEL_WARN,
               "Device link uses the built-in key material; put the installation's own into %s",
               path.c_str());
        return false;
    }
    return true;
}

bool SystemSecretIsDefault() { return State().is_default; }

void SetCheckValueMarker(const std::optional<std::array<uint8_t, 11>>& marker) {
    State().marker = marker;
}

std::optional<std::array<uint8_t, 11>> CheckValueMarker() { return State().marker; }

}  // namespace cryptlib
