// Starting a link process for an accepted device socket.
#pragma once

#include <sys/types.h>

#include "link_registry.h"

// The link program's file name. The daemon runs the one beside its own
// executable (so the build tree runs its own), else the installed one.
constexpr const char* kLinkProgramFile = "hvltsd-link";

// Forks; the child executes the link program with the socket on
// the link's fixed descriptor and `report` (the write end of its handshake
// report pipe, or -1) on kLinkReportFd, every other descriptor of the daemon closed
// and every signal handler and mask reset. The child's id is recorded in
// `registry` before the reaper can look for it. Returns the id or -1 (errno
// from fork). The caller still owns and closes `socket` and `report`.
pid_t StartLinkProcess(int socket, int report, LinkProcessRegistry& registry);
