// The rules by which a reported USB volume is mounted: which volumes are
// accepted, the mount directory's name, the mount options, and how a
// configured port path is found in a device's sysfs path.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

// Who a volume is mounted for, as the mount options need it.
struct MountOwnerIds {
    uid_t uid;
    gid_t gid;
};

// Mounts for all users give vfat files to this id.
constexpr unsigned kAllUsersMountId = 65534;

// Why the volume may not be mounted, or null when it may. The device must be
// a block device named by its own path under "/dev" (no symbolic link, no
// "." or ".." parts), and the type a plain name of lower-case letters and
// digits, so that neither can be taken by the mount program as an option or
// make it run a helper of the caller's choice.
const char* volume_refusal(const std::string& device, const std::string& fs_type);

// The label as one path component: "/" and control characters become "_",
// and an empty label, "." or ".." becomes "_".
std::string mount_dir_name(const std::string& label);

// The option string of the mount program. `owner` is the user the volume is
// mounted for, none for all users. Volumes from outside never carry set-user-id
// programs or device nodes that count, so nosuid and nodev are always there.
std::string build_mount_options(const std::string& fs_type, const std::optional<MountOwnerIds>& owner, bool read_only);

// True when `piece` occurs in `path` as whole path components: right after a
// "/" and followed by "/", ":" or the end, so that port 2-1 is not found in
// the path of port 2-10.
bool path_has_components(const std::string& path, const std::string& piece);
