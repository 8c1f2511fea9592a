#include "video_device_wiring.h"

#include "videodev/video_device.h"

VideoDeviceFactory network_video_device_factory() {
    return [](const VideoDeviceRequest& request, int* queue_id) {
        return CreateVideoDevice(queue_id, request.station_id, request.model_code, request.width, request.height,
                                 request.depth, request.auxiliary_value, request.video_modes,
                                 request.information_block);
    };
}
