// The station's sound paths in the shared, sticky "/var/tmp": each is made
// by this user, never by following or replacing another user's file, and
// removed only while it is still the file made here.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace hvpa {

struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
};

// A folder only this user can enter, beside the station's paths (one file
// system, so its files can be linked there). Its files go with it.
class PrivateFolder {
public:
    // Throws std::system_error when it cannot be made.
    explicit PrivateFolder(const std::string& parent);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::string& Path() const { return path_; }
    int Descriptor() const { return fd_; }

private:
    std::string path_;
    int fd_ = -1;
};

// Gives the folder's file `name` (a socket or FIFO of the sound server) the
// mode 0600 and links it to `station_path`, then drops the folder's name. A
// leftover of this user's earlier session at the path is replaced; anything
// else there is kept and nothing is linked. The linked file, or nullopt.
std::optional<FileId> PublishFile(const PrivateFolder& folder, const char* name, const std::string& station_path);

// Makes the empty control file (O_EXCL, O_NOFOLLOW), replacing only a
// leftover of this user.
std::optional<FileId> CreateControlFile(const std::string& path);

// Removes `path` if it still is the file `made`.
void RemoveIfSame(const std::string& path, const FileId& made);

}  // namespace hvpa
