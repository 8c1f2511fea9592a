// Network sessions get their station's video device and message queue from
// the device link's CreateVideoDevice, unless a factory is set already.
#pragma once

void install_video_device_factory();
