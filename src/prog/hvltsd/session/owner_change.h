// Handing files and the station's shared memory to the user who logged in.
#pragma once

#include <sys/types.h>

#include <string>

// Changes the owner of a regular file without following a symbolic link at
// its path, so that a name in a world-writable folder cannot redirect a
// root-owned change. False when the path is missing, no regular file, has
// more than one link, belongs to neither root nor `uid`, or the change failed.
bool change_owner_of_regular_file(const std::string& path, uid_t uid, gid_t gid);

// Changes the owner of a socket file in place (never through a symbolic
// link); the same ownership rules as for a regular file.
bool change_owner_of_socket(const std::string& path, uid_t uid, gid_t gid);

// Changes the owner of a SysV shared-memory segment, keeping its mode.
bool change_owner_of_segment(int segment_id, uid_t uid, gid_t gid);
