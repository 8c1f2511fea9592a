// hvltsd as the integration tests run it: the installed daemon's code, plus a
// stand-in for a network station's video device, which the daemon makes
// through the kernel driver in the installed program. The stand-in is a
// real SysV segment keyed by the station id, in the sandbox's own IPC
// namespace. Built with the tests only, never installed.
#include "daemon.h"
#include "kdrv/vdev.h"
#include "link_process.h"
#include "session/session_services.h"

namespace {

VirtualDevice* make_test_video_device(const VideoDeviceRequest& request, int* queueId) {
    VirtualDevice* device = vdev_create(1, 1u << 20);
    if (!device) return nullptr;
    vdev_set_id(device, request.stationId);
    if (vdev_commit(device) != 0) {
        vdev_free(device);
        return nullptr;
    }
    *queueId = -1;
    return device;
}

}  // namespace

int main(int argc, char** argv) {
    if (IsLinkProcessCommand(argc, argv)) return LinkProcessMain(argc, argv);
    set_default_video_device_factory(make_test_video_device);
    return daemon_main(argc, argv);
}
