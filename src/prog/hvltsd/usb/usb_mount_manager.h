// Mounting of USB storage volumes for the users of terminal sessions: decides
// a volume's owner from the port assignments, mounts it in the owner's home
// (or for all users under /media) with the system's mount tool, and unmounts
// it when it goes away, its session ends or its user logs out.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "clientlib/usb_settings.h"
#include "sys/user_account.h"

// Owner codes of a volume (besides a station id above 0).
constexpr int kUsbOwnerNobody = 0;
constexpr int kUsbOwnerConsoleUser = -2;
constexpr int kUsbOwnerAllUsers = -3;
constexpr int kUsbOwnerAllUsersReadOnly = -4;

constexpr const char* kRemoteHcdSessionsPath = "/proc/remote-hcd.sessions";
constexpr const char* kUsbAssignmentFilePath = "/var/run/korrel_assigment.usb";
// The forwarding table is a few short lines; a longer file is not the driver's.
constexpr std::size_t kRemoteHcdSessionsMaxBytes = 64 * 1024;
constexpr std::size_t kUsbAssignmentFileMaxBytes = 1 << 20;

// Where the manager finds its tools and files; tests move them.
struct UsbMountSettings {
    std::string mount_program = "/bin/mount";
    std::string umount_program = "/bin/umount";
    std::string usb_conf = kUsbConfPath;
    std::string korrel_conf = kKorrelConfPath;
    std::string remote_hcd_sessions = kRemoteHcdSessionsPath;
    std::string assignment_file = kUsbAssignmentFilePath;
    std::string shared_media_base = "/media";
};

// One reported volume.
struct mountpoint {
    std::string mount_dir;  // empty while pending
    std::string label;
    std::string device;
    std::string fs_type;
    int owner = kUsbOwnerNobody;
    bool read_only = false;
    std::string user;  // empty for all users or while pending
    bool pending = true;
};

class UsbMountManager {
public:
    explicit UsbMountManager(UsbMountSettings settings = {});
    UsbMountManager(const UsbMountManager&) = delete;
    UsbMountManager& operator=(const UsbMountManager&) = delete;

    // The owner code of the volume at the sysfs path (configuration re-read).
    int FindOwnerSession(const std::string& sysfs_path);
    // Records the volume and mounts it when its owner allows; a volume whose
    // device or type is refused is logged and not recorded. Always 0.
    int Mount(const std::string& device, const std::string& label, const std::string& fs_type, const std::string& user,
              int owner);
    // Unmounts and forgets every volume with that device (a path under
    // "/dev") or that mount directory. Always 0.
    int Unmount(const std::string& path);
    void UnmountSession(int station_id);
    // Log-in mounts the station's pending volumes for the user; log-out
    // unmounts them and keeps them pending for the next log-in.
    void UserChanged(int station_id, const std::string& user, bool logged_in);

    std::vector<mountpoint> Records() const;

private:
    void LoadUsbConfig();
    void ReadAssignmentFile();
    std::optional<int> MatchPortTable(const std::string& sysfs_path) const;
    // FindOwnerSession on the configuration as last read.
    int OwnerFromLoadedConfig(const std::string& sysfs_path);
    void BuildMountCommand(mountpoint& record, const std::string& user);
    std::optional<std::string> MakeMountDir(const UserAccount* user, const std::string& label);
    int MountOnUserDir(const UserAccount& user, const mountpoint& record, const std::string& dir,
                       const std::string& options);
    void RemoveMountDir(const std::string& dir, const std::string& user);
    // True when the volume is no longer mounted (or never was).
    bool UnmountRecord(const mountpoint& record);
    bool UnmountUserDir(const mountpoint& record);
    // Checks the unmount tool's status (`check` names the mount directory
    // for is_mount_point), then removes the mount directory.
    bool FinishUnmount(const mountpoint& record, int status, const std::string& check);
    template <typename Match>
    void UnmountAndForget(Match match);

    const UsbMountSettings settings_;
    mutable std::mutex mutex_;
    std::map<std::string, int> port_table_;
    int default_owner_ = kUsbOwnerConsoleUser;
    std::vector<mountpoint> list_;
};
