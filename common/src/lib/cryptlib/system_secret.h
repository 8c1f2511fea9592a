// The system secret S that server and devices share: the MD5 digest of the
// installation's key material. The material is read from a root-only file;
// without one the built-in default serves, so that unconfigured devices keep
// working, and a warning says so. A file that is there but unfit is never
// replaced by the built-in material: no S is then available at all.
#pragma once

#include "cryptlib/status.h"
#include "linkwire/key_material_file.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace cryptlib {

constexpr std::size_t kSystemSecretSize = 16;
constexpr std::size_t kMaxKeyMaterialSize = linkwire::kMaxKeyMaterialSize;
// Where the key material lives unless a setting names another file. Never in
// korrel.conf: session programs read that file.
constexpr const char* kDefaultKeyMaterialPath = "/etc/halvermoot/devlink.key";

// S = MD5 of the material, or of the built-in default material when it is
// empty (or longer than the 520 bytes a material may have).
CryptStatus DeriveSystemSecret(std::span<const uint8_t> material);

// Copies S, deriving it from the built-in default first when nothing has
// been configured. Fails (and copies zeros) while the key file is refused.
CryptStatus SystemSecret(std::span<uint8_t, kSystemSecretSize> out);

enum class KeyMaterialSource {
    kBuiltIn,    // no key file: S from the built-in material
    kInstalled,  // S from the key file
    kRefused,    // a key file that cannot be trusted or read: no S
};

struct KeyMaterialLoad {
    KeyMaterialSource source = KeyMaterialSource::kBuiltIn;
    std::string reason;  // why a key file was refused
};

// Reads the key material of the file at path and derives S from it. Only a
// missing file falls back to the built-in material (with a warning). A file
// that is a link or no regular file, readable or writable by others than its
// owner, owned by another user than root or this process, unreadable, empty
// or larger than 520 bytes is refused: it is logged as a fault with its
// reason, and until a later load succeeds SystemSecret fails and no client
// check value passes.
KeyMaterialLoad LoadSystemSecret(const std::string& path);

// Whether S comes from the built-in material (false while refused).
bool SystemSecretIsDefault();
// Whether the last load refused its key file.
bool SystemSecretIsRefused();

// The 11-byte marker that lets a client check value pass unchecked; none
// switches the marker off. The built-in marker is set until changed, and it
// passes only while S comes from the built-in material: a device that knows
// the public marker must never stand in for the installation's secret.
void SetCheckValueMarker(const std::optional<std::array<uint8_t, 11>>& marker);
std::optional<std::array<uint8_t, 11>> CheckValueMarker();

}  // namespace cryptlib
