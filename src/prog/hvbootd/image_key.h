// Which file of the boot folder a block request names: a boot or update image
// by number, or a named file whose name is checked so that it stays inside
// the folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "boot_request.h"

inline constexpr const char* kBootFolder = "/usr/share/halvermoot//boot";
// A path holds at most 255 characters, 28 of them the boot folder and its
// slash; the limit on names stays the same in whatever folder a test uses.
inline constexpr size_t kBootPathMaxChars = 255;
inline constexpr size_t kBootFolderPrefixChars = 28;
inline constexpr size_t kBootNameMaxBytes = kBootPathMaxChars - kBootFolderPrefixChars;

enum class ImageKind : int32_t { kNone = -1, kBoot = 1, kUpdate = 2, kNamed = 3 };

struct ImageKey {
    ImageKind kind = ImageKind::kNone;
    int32_t number = -1;  // kinds kBoot and kUpdate
    std::string name;     // kind kNamed

    bool operator==(const ImageKey&) const = default;
};

// The file a request of type 0, 1, 2 or 5 names; none for other types and
// for refused names (empty, holding '/', "." or "..", or longer than
// kBootNameMaxBytes).
std::optional<ImageKey> image_key_for(const BootRequest& request);

// The file's name inside the boot folder: "image_<n>.bot", "update_<n>.bot"
// or the checked name.
std::string image_file_name(const ImageKey& key);
