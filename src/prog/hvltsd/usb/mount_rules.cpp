/*
 * Decides whether a reported volume may be mounted and builds the strings that the mount needs.
 * The functions share no state and need no order of calls. Only volume_refusal asks the file
 * system, so its answer holds for the moment of the call; the others work on their arguments
 * alone.
 */
#include "usb/mount_rules.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <memory>
#include <vector>

namespace {

constexpr std::size_t kMaxFsTypeLength = 31;

bool plain_type_name(const std::string& type) {
    // The first character must be a letter, so "ext4" passes while "9p" and "-o" do not.
    if (type.empty() || type.size() > kMaxFsTypeLength || !(type[0] >= 'a' && type[0] <= 'z')) return false;
    for (char c : type) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// realpath gives the path back unchanged only when no part of it is a
// symbolic link, ".", ".." or an empty part.
bool canonical_path(const std::string& path) {
    // realpath allocates with malloc, hence free as the deleter. A path that does not exist gives
    // null and counts as not canonical.
    std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
    return resolved && path == resolved.get();
}

}  // namespace

const char* volume_refusal(const std::string& device, const std::string& fs_type) {
    if (!plain_type_name(fs_type)) return "file-system type is no plain name";
    if (device.rfind("/dev/", 0) != 0) return "device is not under /dev";
    // The prefix test alone would let "/dev/../tmp/x" through.
    if (!canonical_path(device)) return "device path is not the node's own path";
    struct stat info {};
    if (stat(device.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) return "device is no block device";
    return nullptr;
}

std::string mount_dir_name(const std::string& label) {
    if (label.empty() || label == "." || label == "..") return "_";
    std::string name = label;
    for (char& c : name) {
        // As a signed char, a byte from 0x80 up would be negative and count as a control
        // character, spoiling UTF-8 labels.
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || u < 0x20 || u == 0x7F) c = '_';
    }
    return name;
}

std::string build_mount_options(const std::string& fs_type, const std::optional<MountOwnerIds>& owner, bool read_only) {
    const bool vfat = fs_type == "vfat";
    std::vector<std::string> options;
    if (owner) {
        if (vfat) {
            options = {"flush", "user", "uid=" + std::to_string(owner->uid), "gid=" + std::to_string(owner->gid)};
        }
    } else {
        options = {"users"};
        if (vfat) {
            const std::string id = std::to_string(kAllUsersMountId);
            options.insert(options.end(), {"flush", "uid=" + id, "gid=" + id, "fmask=111", "dmask=000"});
        }
    }
    // For an owner's ext4 volume these are the only options: "nosuid,nodev,rw,uhelper=korrel".
    options.insert(options.end(), {"nosuid", "nodev", read_only ? "ro" : "rw", "uhelper=korrel"});
    std::string joined;
    for (const std::string& option : options) {
        if (!joined.empty()) joined += ',';
        joined += option;
    }
    return joined;
}

bool path_has_components(const std::string& path, const std::string& piece) {
    if (piece.empty()) return false;
    // Starting at 1 keeps path[at - 1] in range. In "/usb2/2-10/2-1:1.0", "2-1" is first found at
    // 6, where "0" follows, then at 11, where ":" makes it a match.
    for (std::size_t at = path.find(piece, 1); at != std::string::npos; at = path.find(piece, at + 1)) {
        std::size_t end = at + piece.size();
        if (path[at - 1] == '/' && (end == path.size() || path[end] == '/' || path[end] == ':')) return true;
    }
    return false;
}
