#include "usb/usb_mount_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "sys/log.h"
#include "sys/run_program.h"
#include "usb/mount_dirs.h"
#include "usb/mount_rules.h"

namespace {

// The file's first kilobytes as text; none when it cannot be opened.
std::optional<std::string> read_bounded(const std::string& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(limit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(limit));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (in.peek() != std::ifstream::traits_type::eof()) {
        HV_LOG(LOG_LEVEL_ERROR, "%s is larger than %zu bytes, the rest is ignored", path.c_str(), limit);
    }
    return text;
}

// Pairs of a sysfs path piece and the station id its forwarded devices
// belong to; reading stops at the first pair that does not parse.
std::vector<std::pair<std::string, int>> parse_remote_hcd_sessions(const std::string& text, const std::string& path) {
    std::vector<std::pair<std::string, int>> pairs;
    std::istringstream in(text);
    std::string piece, station;
    while (in >> piece) {
        auto id = in >> station ? parse_usb_owner(station) : std::nullopt;
        if (!id) {
            HV_LOG(LOG_LEVEL_WARN, "%s: entry %zu does not parse, the rest is ignored", path.c_str(), pairs.size() + 1);
            break;
        }
        pairs.emplace_back(piece, *id);
    }
    return pairs;
}

bool is_mount_point(const std::string& dir) {
    struct statx info {};
    if (statx(AT_FDCWD, dir.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &info) != 0) return false;
    if (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) return info.stx_attributes & STATX_ATTR_MOUNT_ROOT;
    struct stat self {
    }, parent{};
    return stat(dir.c_str(), &self) == 0 && stat((dir + "/..").c_str(), &parent) == 0 && self.st_dev != parent.st_dev;
}

}  // namespace

UsbMountManager::UsbMountManager(UsbMountSettings settings) : settings_(std::move(settings)) {
    LoadUsbConfig();
    ReadAssignmentFile();
}

void UsbMountManager::LoadUsbConfig() {
    std::vector<UsbPortAssignment> entries = read_usb_conf(settings_.usb_conf);
    int default_owner = read_usb_default(settings_.korrel_conf).value_or(kUsbOwnerConsoleUser);
    const std::size_t prefix = strlen(kUsbSysfsPrefix);
    std::lock_guard lock(mutex_);
    port_table_.clear();
    for (const UsbPortAssignment& entry : entries) {
        port_table_.emplace(entry.serial + "/" + entry.sysfs_path.substr(prefix), entry.owner);
    }
    default_owner_ = default_owner;
}

// Volumes reported while no daemon ran; they wait for a user at their station.
void UsbMountManager::ReadAssignmentFile() {
    if (auto text = read_bounded(settings_.assignment_file, kUsbAssignmentFileMaxBytes)) {
        std::istringstream lines(*text);
        int number = 0;
        for (std::string line; std::getline(lines, line);) {
            ++number;
            std::istringstream words(line);
            std::string sysfs_path;
            mountpoint record;
            if (!(words >> sysfs_path)) continue;
            if (!(words >> record.device >> record.label >> record.fs_type)) {
                HV_LOG(LOG_LEVEL_WARN, "%s line %d is no volume, ignored", settings_.assignment_file.c_str(), number);
                continue;
            }
            if (const char* why = volume_refusal(record.device, record.fs_type)) {
                HV_LOG(LOG_LEVEL_ERROR, "USB volume %s refused: %s", record.device.c_str(), why);
                continue;
            }
            // The constructor has just read the configuration.
            record.owner = OwnerFromLoadedConfig(sysfs_path);
            std::lock_guard lock(mutex_);
            list_.push_back(std::move(record));
        }
    }
    unlink(settings_.assignment_file.c_str());
}

// The most specific assigned port wins: a port behind a hub over the hub.
std::optional<int> UsbMountManager::MatchPortTable(const std::string& sysfs_path) const {
    std::optional<int> owner;
    std::size_t matched = 0;
    for (const auto& [key, code] : port_table_) {
        if (key.size() > matched && path_has_components(sysfs_path, key)) {
            owner = code;
            matched = key.size();
        }
    }
    return owner;
}

int UsbMountManager::FindOwnerSession(const std::string& sysfs_path) {
    LoadUsbConfig();
    return OwnerFromLoadedConfig(sysfs_path);
}

int UsbMountManager::OwnerFromLoadedConfig(const std::string& sysfs_path) {
    std::lock_guard lock(mutex_);
    int owner = kUsbOwnerNobody;
    if (auto assigned = MatchPortTable(sysfs_path)) {
        owner = *assigned;
    } else {
        auto text = read_bounded(settings_.remote_hcd_sessions, kRemoteHcdSessionsMaxBytes);
        if (!text) return default_owner_;
        for (const auto& [piece, station] : parse_remote_hcd_sessions(*text, settings_.remote_hcd_sessions)) {
            if (path_has_components(sysfs_path, piece)) owner = station;
        }
    }
    return owner == kUsbOwnerNobody ? default_owner_ : owner;
}

int UsbMountManager::Mount(const std::string& device, const std::string& label, const std::string& fs_type,
                           const std::string& user, int owner) {
    HV_LOG(LOG_LEVEL_INFO, "Mount for user %s, session %d", user.c_str(), owner);
    if (const char* why = volume_refusal(device, fs_type)) {
        HV_LOG(LOG_LEVEL_ERROR, "USB volume %s refused: %s", device.c_str(), why);
        return 0;
    }
    mountpoint record;
    record.label = label;
    record.device = device;
    record.fs_type = fs_type;
    record.owner = owner;
    record.read_only = owner == kUsbOwnerAllUsersReadOnly;
    if ((owner > 0 && !user.empty()) || owner < 0) BuildMountCommand(record, user);
    std::lock_guard lock(mutex_);
    list_.push_back(std::move(record));
    return 0;
}

void UsbMountManager::BuildMountCommand(mountpoint& record, const std::string& user) {
    if (!record.pending) return;
    // The node may have changed since the volume was reported.
    if (const char* why = volume_refusal(record.device, record.fs_type)) {
        HV_LOG(LOG_LEVEL_ERROR, "USB volume %s not mounted: %s", record.device.c_str(), why);
        return;
    }
    std::optional<UserAccount> account;
    if (!user.empty()) {
        account = find_user_account(user);
        if (!account) {
            HV_LOG(LOG_LEVEL_ERROR, "USB volume %s not mounted: no user %s", record.device.c_str(), user.c_str());
            return;
        }
    }
    auto dir = MakeMountDir(account ? &*account : nullptr, record.label);
    if (!dir) return;

    std::optional<MountOwnerIds> ids;
    if (account) ids = MountOwnerIds{account->uid, account->gid};
    std::string options = build_mount_options(record.fs_type, ids, record.read_only);
    int status = account
                     ? MountOnUserDir(*account, record, *dir, options)
                     : run_program(settings_.mount_program, {record.device, *dir, "-o", options, "-t", record.fs_type});
    if (status != 0) {
        HV_LOG(LOG_LEVEL_ERROR, "Mount of %s on %s failed with status %d", record.device.c_str(), dir->c_str(), status);
        RemoveMountDir(*dir, user);
        return;
    }
    record.mount_dir = *dir;
    record.pending = false;
    record.user = user;
}

// The user owns the folders above the mount directory and could swap one for
// a link to anywhere between its making and the mount: the mount tool gets
// the directory as a descriptor opened without following links, and is told
// not to resolve that name into a path again.
int UsbMountManager::MountOnUserDir(const UserAccount& user, const mountpoint& record, const std::string& dir,
                                    const std::string& options) {
    int target = open_user_mount_dir(user, dir);
    if (target < 0) return -1;
    int status = run_program_with_fd(
        settings_.mount_program,
        {"--no-canonicalize", record.device, "/proc/self/fd/3", "-o", options, "-t", record.fs_type}, target);
    close(target);
    return status;
}

std::optional<std::string> UsbMountManager::MakeMountDir(const UserAccount* user, const std::string& label) {
    std::string name = mount_dir_name(label);
    return user ? make_user_mount_dir(*user, name) : make_shared_mount_dir(settings_.shared_media_base, name);
}

void UsbMountManager::RemoveMountDir(const std::string& dir, const std::string& user) {
    if (user.empty()) {
        remove_shared_mount_dir(dir);
    } else if (auto account = find_user_account(user)) {
        remove_user_mount_dir(*account, dir);
    }
}

bool UsbMountManager::UnmountRecord(const mountpoint& record) {
    if (record.pending) return true;
    if (!record.user.empty()) return UnmountUserDir(record);
    // A mount point cannot be replaced while a volume is mounted on it, so a
    // directory that became something else holds nothing of ours.
    struct stat info {};
    if (lstat(record.mount_dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        HV_LOG(LOG_LEVEL_WARN, "Mount directory %s is gone, nothing to unmount", record.mount_dir.c_str());
        return true;
    }
    return FinishUnmount(record, run_program(settings_.umount_program, {record.mount_dir}), record.mount_dir);
}

// The user can swap the media folder for a link (to "/dev", say) while the
// volume is mounted: the path would then name another mount, and root would
// unmount that. The tool gets the folder as a descriptor opened without
// following links and the mount directory's name under it, not to be resolved
// into a path again.
bool UsbMountManager::UnmountUserDir(const mountpoint& record) {
    std::optional<UserAccount> user = find_user_account(record.user);
    std::optional<std::string> name = user ? user_mount_dir_name(*user, record.mount_dir) : std::nullopt;
    int folder = name ? open_user_media_folder(*user) : -1;
    if (folder < 0) {
        HV_LOG(LOG_LEVEL_ERROR, "Mount directory %s is out of reach, the volume stays mounted",
               record.mount_dir.c_str());
        return false;
    }
    struct stat info {};
    int status = 0;
    if (fstatat(folder, name->c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode)) {
        HV_LOG(LOG_LEVEL_WARN, "Mount directory %s is gone, nothing to unmount", record.mount_dir.c_str());
    } else {
        status =
            run_program_with_fd(settings_.umount_program, {"--no-canonicalize", "/proc/self/fd/3/" + *name}, folder);
    }
    bool done = FinishUnmount(record, status, "/proc/self/fd/" + std::to_string(folder) + "/" + *name);
    close(folder);
    return done;
}

bool UsbMountManager::FinishUnmount(const mountpoint& record, int status, const std::string& check) {
    if (status != 0) {
        if (is_mount_point(check)) {
            HV_LOG(LOG_LEVEL_ERROR, "Unmount of %s failed with status %d, the volume stays mounted",
                   record.mount_dir.c_str(), status);
            return false;
        }
        HV_LOG(LOG_LEVEL_WARN, "Unmount of %s: status %d, nothing was mounted", record.mount_dir.c_str(), status);
    }
    RemoveMountDir(record.mount_dir, record.user);
    return true;
}

template <typename Match>
void UsbMountManager::UnmountAndForget(Match match) {
    std::lock_guard lock(mutex_);
    for (auto it = list_.begin(); it != list_.end();) {
        it = match(*it) && UnmountRecord(*it) ? list_.erase(it) : it + 1;
    }
}

int UsbMountManager::Unmount(const std::string& path) {
    if (path.empty()) return 0;
    const bool by_device = path.rfind("/dev", 0) == 0;
    UnmountAndForget([&](const mountpoint& record) { return (by_device ? record.device : record.mount_dir) == path; });
    return 0;
}

void UsbMountManager::UnmountSession(int station_id) {
    UnmountAndForget([&](const mountpoint& record) { return record.owner == station_id; });
}

void UsbMountManager::UserChanged(int station_id, const std::string& user, bool logged_in) {
    std::lock_guard lock(mutex_);
    for (mountpoint& record : list_) {
        if (record.owner != station_id) continue;
        if (logged_in) {
            BuildMountCommand(record, user);
        } else if (!record.pending && UnmountRecord(record)) {
            // Pending again, so that the station's next user gets the volume.
            record.pending = true;
            record.mount_dir.clear();
            record.user.clear();
        }
    }
}

std::vector<mountpoint> UsbMountManager::Records() const {
    std::lock_guard lock(mutex_);
    return list_;
}
