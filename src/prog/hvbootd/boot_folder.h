// Opening the files of the boot folder. hvbootd runs as root and serves them
// to any device that asks, so a name never leads out of the folder: each file
// is opened relative to a descriptor of the folder without following links,
// and a link found there is followed once, only to a regular file beneath
// the folder.
#pragma once

#include <cstdint>
#include <string>

struct BootFile {
    int fd = -1;  // read-write; the caller closes it. -1 when not opened
    uint64_t size = 0;
    // Why something that stands at the name is not served; null when the
    // file was opened or nothing is there.
    const char* refusal = nullptr;
};

// Opens `name` (one name, no '/') of `folder`: a regular file, or a link to
// a regular file beneath the folder whose path holds no further link.
// Anything else (a link out of the folder, to a folder, to another link, a
// FIFO, a device) is refused without waiting on it.
BootFile open_boot_file(const std::string& folder, const std::string& name);

// Opens `path`, relative to the folder `dir_fd`, with `flags`: no link in any
// part of it is followed and no ".." leads above the folder. -1 with errno
// set otherwise. Uses openat2 where the kernel has it.
int open_beneath(int dir_fd, const std::string& path, int flags);
// The same, opening one part at a time: for kernels without openat2.
int open_beneath_by_walk(int dir_fd, const std::string& path, int flags);
