/*
 * Opens folders as descriptors and bind-mounts one over another through their /proc/self/fd paths,
 * so mount acts on the opened folders, not on names looked up again.
 */
#include "owned_folder.h"

#include <fcntl.h>
#include <sys/mount.h>

FolderFd open_folder_at(int dir, const char* name) {
    return FolderFd(openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

std::string descriptor_path(const FolderFd& folder) { return "/proc/self/fd/" + std::to_string(folder.get()); }

bool bind_folder(const FolderFd& source, const FolderFd& target) {
    return mount(descriptor_path(source).c_str(), descriptor_path(target).c_str(), "", MS_BIND, "") == 0;
}
