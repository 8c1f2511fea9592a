#include "video_device_wiring.h"

#include "kdrv/station_objects.h"
#include "sys/log.h"
#include "videodev/video_device.h"

VideoDeviceFactory network_video_device_factory() {
    return [](const VideoDeviceRequest& request, int* queue_id) -> VirtualDevice* {
        // A session's segment is always new: one under the station's key is
        // an earlier session's, an earlier daemon's or someone else's, which
        // its old user may still have attached, and one that a start-up
        // removes as left behind must not be adopted meanwhile. The queue
        // follows the creation's own rules.
        if (!kdrv::RemoveStationSegment(request.station_id)) {
            HV_LOG(LOG_LEVEL_ERROR, "Station %u: the segment under its key could not be removed",
                   static_cast<unsigned>(request.station_id));
            if (queue_id) *queue_id = -1;
            return nullptr;
        }
        return CreateVideoDevice(queue_id, request.station_id, request.model_code, request.width, request.height,
                                 request.depth, request.auxiliary_value, request.video_modes,
                                 request.information_block);
    };
}
