/*
 * Holds the one table of system calls for the process and swaps it atomically, so a reader gets
 * either the old table or the new one.
 */
#include "kdrv/kdrv_sys.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>

namespace {

// Wrappers give the table's exact signatures; open and ioctl are variadic in libc.
int LibcOpen(const char* path, int flags) { return open(path, flags); }
int LibcIoctl(int fd, unsigned long request, unsigned long argument) { return ioctl(fd, request, argument); }
int LibcClose(int fd) { return close(fd); }
int LibcAccess(const char* path, int mode) { return access(path, mode); }

constexpr KdrvSysOps kLibc = {LibcOpen, LibcIoctl, LibcClose, LibcAccess};

std::atomic<const KdrvSysOps*> g_ops{&kLibc};

}  // namespace

extern "C" const KdrvSysOps* kdrv_sys_ops(void) { return g_ops.load(); }

extern "C" const KdrvSysOps* kdrv_set_sys_ops(const KdrvSysOps* ops) { return g_ops.exchange(ops ? ops : &kLibc); }
