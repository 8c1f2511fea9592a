/*
 * Maps a request to a key, and a key to a file name. Names are checked before a key is made, and
 * image_file_name relies on that.
 */
#include "image_key.h"

namespace {

bool name_allowed(std::string_view name) {
    return !name.empty() && name.size() <= kBootNameMaxBytes && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos;
}

}  // namespace

std::optional<ImageKey> image_key_for(const BootRequest& request) {
    switch (request.Type()) {
    case kBootTypeBootImage:
    // Both types give equal keys, so an image opened for one also matches the other.
    case kBootTypeBootImageToo: return ImageKey{ImageKind::kBoot, request.Number(), {}};
    case kBootTypeUpdateImage: return ImageKey{ImageKind::kUpdate, request.Number(), {}};
    case kBootTypeNamedFile: {
        const std::string_view name = request.Name();
        if (!name_allowed(name)) return std::nullopt;
        // The fixed number keeps keys for the same name equal, since the comparison covers every
        // field.
        return ImageKey{ImageKind::kNamed, -1, std::string(name)};
    }
    default: return std::nullopt;
    }
}

std::string image_file_name(const ImageKey& key) {
    switch (key.kind) {
    // The number is signed: 0xFFFFFFFF in the request gives "image_-1.bot".
    case ImageKind::kBoot: return "image_" + std::to_string(key.number) + ".bot";
    case ImageKind::kUpdate: return "update_" + std::to_string(key.number) + ".bot";
    case ImageKind::kNamed: return key.name;
    case ImageKind::kNone: break;
    }
    return {};
}
