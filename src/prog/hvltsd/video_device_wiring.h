// Network sessions get their station's video device and message queue from
// the device link's CreateVideoDevice, the segment always a new one.
#pragma once

#include "session/session_services.h"

VideoDeviceFactory network_video_device_factory();
