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
#include "kdrv/vdev.h"
#include "sys/pointer_object.h"

class Session;

// The display manager's two requests as a session makes them (no display mode).
class IDisplayManagerClient {
public:
    virtual ~IDisplayManagerClient() = default;
    // The display text (":N") of the started display, none on any failure.
    virtual std::optional<std::string> StartDisplay(const std::string& device, const std::string& deviceId,
                                                    const std::string& sessionId) = 0;
    virtual void StopDisplay(const std::string& display) = 0;
};

// The process-wide client; until the daemon sets one, every start fails.
std::shared_ptr<IDisplayManagerClient> default_display_manager_client();
void set_default_display_manager_client(std::shared_ptr<IDisplayManagerClient> client);

// What a network station's video device is made from.
struct VideoDeviceRequest {
    uint32_t stationId = 0;
    uint32_t modelCode = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    uint16_t auxiliaryValue = 0;
    const uint32_t* videoModes = nullptr;       // 20 entries
    const uint8_t* informationBlock = nullptr;  // 128 bytes
};

// Makes the station's video device and its message queue (queue id out);
// null on failure.
using VideoDeviceFactory = std::function<VirtualDevice*(const VideoDeviceRequest& request, int* queueId)>;
VideoDeviceFactory default_video_device_factory();
void set_default_video_device_factory(VideoDeviceFactory factory);

// A user logged in (true) or out at a station.
using UserChangedHandler = std::function<void(int stationId, const std::string& user, bool loggedIn)>;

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

// Paths, time-outs and seams of a session; the defaults are the daemon's.
struct SessionEnvironment {
    std::shared_ptr<IDisplayManagerClient> displayManager;  // null: the process-wide client
    VideoDeviceFactory createVideoDevice;                    // empty: the process-wide factory
    UserChangedHandler userChanged;                          // empty: the daemon's USB mounting

    std::string korrelConf = "/etc/halvermoot/korrel.conf";
    std::string stationsInfo = kStationsInfoPath;
    // Folder of the file named by the station id; empty: the working directory.
    std::string stationFileDir;
    std::string openglDir = "/tmp";  // of "hv_opengl_%d"
    // A USB box's node must be a character device under this folder.
    std::string deviceDir = "/dev";
    AutologinPaths autologin;

    std::chrono::milliseconds usbRetryInterval = std::chrono::seconds(3);
    // The identity query of older network devices (address taken from the record).
    uint16_t deviceQueryPort = kKeldDiscoveryPort;
    std::chrono::milliseconds deviceQueryTimeout = kUdpIOReplyTimeout;
};
