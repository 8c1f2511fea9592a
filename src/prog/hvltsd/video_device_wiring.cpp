#include "video_device_wiring.h"

#include "session/session_services.h"
#include "videodev/video_device.h"

void install_video_device_factory() {
    // A build that brings its own (the tests' daemon) keeps it.
    if (default_video_device_factory()) return;
    set_default_video_device_factory([](const VideoDeviceRequest& request, int* queue_id) {
        return CreateVideoDevice(queue_id, request.stationId, request.modelCode, request.width, request.height,
                                 request.depth, request.auxiliaryValue, request.videoModes,
                                 request.informationBlock);
    });
}
