// The video node of a PCI-card station. Kept apart from the plain C calls
// because it throws the daemon's exception.
#include <fcntl.h>

#include <cstdio>

#include "kdrv/kdrv_sys.h"
#include "kdrv/korrelctl.h"
#include "sys/nerror.h"

void station_video_set_stopped(unsigned long card, unsigned long station, bool stopped) {
    const KdrvSysOps* sys = kdrv_sys_ops();
    char path[64];
    snprintf(path, sizeof path, STATION_VIDEO_PATH_FORMAT, card, station);
    const int fd = sys->open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) throw NError(STATION_VIDEO_NODE_ERROR, "");
    // The driver's answer carries nothing the caller could act on.
    sys->ioctl(fd, STATION_VIDEO_SET_STATE, station | (stopped ? STATION_VIDEO_STOPPED : 0));
    sys->close(fd);
}
