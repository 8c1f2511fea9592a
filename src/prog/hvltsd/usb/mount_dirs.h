// Mount directories. Under a user's home they are made and removed by a child
// process that has taken the user's ids, relative to a "media" folder opened
// without following a symbolic link: root never writes into a folder that the
// user controls, and no path is followed out of the user's home.
#pragma once

#include <optional>
#include <string>

#include "sys/user_account.h"

constexpr const char* kUserMediaFolder = "media";
// Tried name, name-1, name-2 ... up to this suffix.
constexpr unsigned kMaxMountDirSuffix = 9999;

// The user's folder of mount directories: home + "/media".
std::string user_media_path(const UserAccount& user);

// Makes the first free directory of name, name-1, name-2 ... (mode 0700, the
// user's) in the user's media folder, which is made first when missing.
// Answers its path, or none (logged).
std::optional<std::string> make_user_mount_dir(const UserAccount& user, const std::string& name);

// The same as root in a folder that only root writes (made with mode 0770
// when missing); the new directory gets mode 0777 less the umask.
std::optional<std::string> make_shared_mount_dir(const std::string& base, const std::string& name);

// Opens (O_PATH) a directory that make_user_mount_dir made, walking from the
// user's home without following a symbolic link and checking that it is the
// user's own directory. Root mounts onto this descriptor, never onto the
// path, which the user could change in between. -1 when it is not that (logged).
int open_user_mount_dir(const UserAccount& user, const std::string& path);

// Opens (O_PATH) the user's media folder the same way, checked to be the
// user's own directory; -1 when it is not that (logged). Root unmounts by a
// name under this descriptor: one of the mount directory itself would keep
// the volume busy.
int open_user_media_folder(const UserAccount& user);

// The name of a mount directory inside the user's media folder, or none when
// `path` is no such directory (logged).
std::optional<std::string> user_mount_dir_name(const UserAccount& user, const std::string& path);

// Removes an empty mount directory that make_user_mount_dir made.
bool remove_user_mount_dir(const UserAccount& user, const std::string& path);
bool remove_shared_mount_dir(const std::string& path);
