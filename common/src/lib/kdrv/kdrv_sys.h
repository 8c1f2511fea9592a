/* The system calls through which the module reaches the driver nodes.
 * libc by default; tests install a table that records and scripts them. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KdrvSysOps {
    int (*open)(const char* path, int flags);
    int (*ioctl)(int fd, unsigned long request, unsigned long argument);
    int (*close)(int fd);
    int (*access)(const char* path, int mode);
} KdrvSysOps;

/* The table in use. */
const KdrvSysOps* kdrv_sys_ops(void);
/* Installs a table (kept by pointer; it must outlive its use); null puts
 * libc back. Answers the table that was in use. */
const KdrvSysOps* kdrv_set_sys_ops(const KdrvSysOps* ops);

#ifdef __cplusplus
}
#endif
