// What a session reaches outside itself: the display manager, the creation of
// a station's video device, the USB mounting of its user and the list that
// owns it. Each is a small seam, so that the daemon wires the real pieces and
// tests wire recording fakes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "config/autologin.h"
#include "devquery/device_query.h"
#include "dmclient/display_manager_client.h"
#include "kdrv/stream_notice.h"
#include "kdrv/vdev.h"
#include "sys/pointer_object.h"

class Session;

// What a network station's video device is made from.
struct VideoDeviceRequest {
    uint32_t station_id = 0;
    uint32_t model_code = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    uint16_t auxiliary_value = 0;
    const uint32_t* video_modes = nullptr;       // 20 entries
    const uint8_t* information_block = nullptr;  // 128 bytes
};

// Makes the station's video device and its message queue (queue id out);
// null on failure.
using VideoDeviceFactory = std::function<VirtualDevice*(const VideoDeviceRequest& request, int* queue_id)>;

// A user logged in (true) or out at a station.
using UserChangedHandler = std::function<void(int station_id, const std::string& user, bool logged_in)>;

// The list that holds a session; the session keeps it alive and tells it of
// changes that clients must hear of.
class SessionOwner : public CxPointerObject {
public:
    // `session` may be null (a user's log-in or log-out).
    virtual void NotifyEvent(uint32_t event, Session* session, uint32_t value) = 0;
};

// Event of a user's log-in or log-out: only the bus signal.
constexpr uint32_t kSessionEventUserChanged = 0;

constexpr const char* kStationsInfoPath = "/proc/korrel/stations";

// Paths, time-outs and seams of a session; the defaults are the daemon's. The
// daemon builds one in its main and hands it to the session list.
struct SessionEnvironment {
    std::shared_ptr<IDisplayManagerClient> display_manager;  // null: no display can be started
    VideoDeviceFactory create_video_device;                  // empty: no video device can be made
    UserChangedHandler user_changed;                         // empty: no USB mounting follows the user

    std::string korrel_conf = "/etc/halvermoot/korrel.conf";
    std::string stations_info = kStationsInfoPath;
    // Folder of the file named by the station id; empty: the working directory.
    std::string station_file_dir;
    std::string opengl_dir = kStreamNoticeDir;  // of the stream notice socket "hv_opengl_%d"
    // Folder of the station's input endpoints, whose hid-control FIFO the
    // link makes and the session removes.
    std::string input_endpoint_dir = "/var/run";
    // A USB box's node must be a character device under this folder.
    std::string device_dir = "/dev";
    AutologinPaths autologin;

    std::chrono::milliseconds usb_retry_interval = std::chrono::seconds(3);
    // The identity query of older network devices (address taken from the record).
    uint16_t device_query_port = kKeldDiscoveryPort;
    std::chrono::milliseconds device_query_timeout = kUdpIOReplyTimeout;
};
