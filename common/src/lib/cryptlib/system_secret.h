// The system secret S that server and devices share: the MD5 digest of the
// installation's key material. The material is read from a root-only file;
// without one the built-in default serves, so that unconfigured devices keep
// working, and a warning says so.
#pragma once

#include "cryptlib/status.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace cryptlib {

constexpr std::size_t kSystemSecretSize = 16;
constexpr std::size_t kMaxKeyMaterialSize = 520;
// Where the key material lives unless a setting names another file. Never in
// korrel.conf: session programs read that file.
constexpr const char* kDefaultKeyMaterialPath = "/etc/halvermoot/devlink.key";

// S = MD5 of the material, or of the built-in default material when it is
// empty (or longer than the 520 bytes a material may have).
CryptStatus DeriveSystemSecret(std::span<const uint8_t> material);

// Copies S, deriving it from the built-in default first when nothing has
// been configured.
CryptStatus SystemSecret(std::span<uint8_t, kSystemSecretSize> out);

// Reads the key material of the file at path and derives S from it. A file
// that is missing, not a regular file, readable or writable by others than
// its owner, owned by another user than root or this process, empty or larger
// than 520 bytes is not used: S then comes from the built-in material, with
// a warning (an error for a file that exists but is refused). Answers whether
// the file's material is in use.
bool LoadSystemSecret(const std::string& path);

// Whether S comes from the built-in material.
bool SystemSecretIsDefault();

// The 11-byte marker that lets a client check value pass unchecked; none
// switches the marker off. The built-in marker is accepted until set.
void SetCheckValueMarker(const std::optional<std::array<uint8_t, 11>>& marker);
std::optional<std::array<uint8_t, 11>> CheckValueMarker();

}  // namespace cryptlib
