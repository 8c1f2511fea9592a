#include "session/session.h"

#include <signal.h>
#include <sys/msg.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>

#include "kdrv/korrelctl.h"
#include "records/identity.h"
#include "records/model_text.h"
#include "records/text_field.h"
#include "sys/log.h"
#include "sys/nerror.h"

namespace {

constexpr size_t kPciVersionChars = 5;
constexpr uint32_t kModelQ710 = 37;

// The display number of a display manager's answer ":N".
std::optional<int32_t> display_number_of(const std::string& text) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const char* digits = text.c_str() + colon + 1;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(digits, &end, 10);
    if (end == digits || errno != 0 || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
}

// A session whose environment wires no display manager cannot start a display.
class NoDisplayManager final : public IDisplayManagerClient {
public:
    std::optional<std::string> StartDisplay(const std::string& device, const std::string&,
                                            const std::string&) override {
        HV_LOG(LOG_LEVEL_ERROR, "No display manager for %s", device.c_str());
        return std::nullopt;
    }
    void StopDisplay(const std::string&) override {}
};

}  // namespace

Session::Session(const DeviceRecord& record, SessionOwner* owner, SessionEnvironment environment)
    : env_(std::move(environment)), owner_(owner) {
    displayNumber_ = record.display_number;
    stationId_ = record.station_id;
    sessionNumber_ = record.session_number;
    serialNumber_ = record.serial_number;
    linkPid_ = static_cast<pid_t>(record.link_pid);
    deviceType_ = record.device_type;
    width_ = record.width;
    height_ = record.height;
    depth_ = record.depth;
    std::memcpy(videoModes_, record.video_modes, sizeof videoModes_);
    auxiliaryValue_ = record.auxiliary_value;
    std::memcpy(informationBlock_, record.information_block, sizeof informationBlock_);
    nodePath_ = read_text_field(record.node_path);
    deviceText_ = read_text_field(record.device_text);
    deviceAddress_ = record.device_address;
    firmwareMajor_ = record.firmware_major;
    firmwareMinor_ = record.firmware_minor;
    modelCode_ = record.model_code;
    modelRevision_ = record.model_revision;
    firmwareBuild_ = record.firmware_build;

    title_ = session_title(deviceType_, sessionNumber_);
    name_ = session_name(deviceType_, stationId_, serialNumber_);
    HV_LOG(LOG_LEVEL_INFO, "New device %s connected", name_.c_str());

    if (deviceType_ == DEVICE_TYPE_NETWORK)
        version_ = version_text(modelCode_, modelRevision_, firmwareMajor_, firmwareMinor_, firmwareBuild_);
    QueryDevice();
}

Session::~Session() {
    try {
        // The list is going away with this session: a USB box gets no fresh
        // log-in screen that nobody would stop.
        StopSession(false);
        ReleaseDevices();
    } catch (...) {
        HV_LOG(LOG_LEVEL_ERROR, "Session %s: failure while it was destroyed", name_.c_str());
    }
}

void Session::QueryDevice() {
    if (deviceType_ == DEVICE_TYPE_PCI_STATION) {
        deviceName_ = card_model_name(modelCode_);
        version_ = deviceText_.substr(0, kPciVersionChars);
        return;
    }
    if (deviceType_ != DEVICE_TYPE_NETWORK || modelCode_ > kOlderNetworkModelMax) return;
    // Runs before the session is shared, so the texts need no lock yet.
    DeviceQueryTarget target;
    target.address = deviceAddress_;
    target.port = env_.device_query_port;
    target.timeout = env_.device_query_timeout;
    query_device_identity(target, version_, deviceName_);
}

std::shared_ptr<IDisplayManagerClient> Session::DisplayManager() const {
    if (env_.display_manager) return env_.display_manager;
    static const auto unwired = std::make_shared<NoDisplayManager>();
    return unwired;
}

std::optional<std::string> Session::StartOwnDisplay(const std::string& device) {
    return DisplayManager()->StartDisplay(device, name_, std::to_string(stationId_));
}

void Session::RecordStartTime() { filetime_now(&startTime_); }

void Session::TakeDisplayText(const std::string& text) {
    displayText_ = text;
    if (auto number = display_number_of(text)) displayNumber_ = *number;
}

int Session::Start() {
    std::unique_lock lock(lock_);
    if (state_ == SESSION_STARTED || state_ == SESSION_AUTHORIZED) return -1;
    switch (deviceType_) {
        case DEVICE_TYPE_PCI_STATION: return StartPciStation(lock);
        case DEVICE_TYPE_USB_BOX: return StartUsbBox();
        case DEVICE_TYPE_NETWORK:
            RecordStartTime();
            if (state_ == SESSION_SUSPENDED) {
                state_ = SESSION_AUTHORIZED;
                return kSessionStartResumed;
            }
            state_ = SESSION_STARTED;
            return 0;
        default: RecordStartTime(); return -1;
    }
}

int Session::StartPciStation(std::unique_lock<std::recursive_mutex>& lock) {
    const auto card = static_cast<unsigned long>(pci_card_of(stationId_));
    const auto station = static_cast<unsigned long>(pci_station_of(stationId_));
    station_video_set_stopped(card, station, false);
    RecordStartTime();
    state_ = SESSION_STARTED;
    if (displayStarting_) return 0;  // a start already under way gives the display

    char node[64];
    std::snprintf(node, sizeof node, STATION_VIDEO_PATH_FORMAT, card, station);
    StartDisplayOutsideLock(lock, node);
    return 0;
}

bool Session::StartDisplayOutsideLock(std::unique_lock<std::recursive_mutex>& lock, const std::string& device) {
    displayStarting_ = true;
    const uint64_t generation = stopGeneration_;
    lock.unlock();
    std::optional<std::string> display;
    try {
        display = StartOwnDisplay(device);
    } catch (...) {
        // A display manager that fails is no failure of the session.
    }
    lock.lock();
    displayStarting_ = false;
    if (!display) return false;
    // A USB box shows its log-in screen whatever happened meanwhile; a PCI
    // station stopped meanwhile wants no display.
    if (deviceType_ != DEVICE_TYPE_PCI_STATION || generation == stopGeneration_) {
        TakeDisplayText(*display);
        return true;
    }
    lock.unlock();
    DisplayManager()->StopDisplay(*display);
    lock.lock();
    return true;
}

int Session::Stop() { return StopSession(true); }

int Session::StopSession(bool restartUsbDisplay) {
    try {
        std::unique_lock lock(lock_);
        StopLocked(lock, restartUsbDisplay);
    } catch (const std::exception& error) {
        HV_LOG(LOG_LEVEL_ERROR, "Session %s: stop failed: %s", name_.c_str(), error.what());
    } catch (...) {
        HV_LOG(LOG_LEVEL_ERROR, "Session %s: stop failed", name_.c_str());
    }
    return 0;
}

void Session::StopLocked(std::unique_lock<std::recursive_mutex>& lock, bool restartUsbDisplay) {
    if (state_ < SESSION_STARTED) return;
    ++stopGeneration_;
    const std::optional<std::string> display = std::exchange(displayText_, std::nullopt);
    bool restart = false;

    switch (deviceType_) {
        case DEVICE_TYPE_PCI_STATION:
            try {
                station_video_set_stopped(static_cast<unsigned long>(pci_card_of(stationId_)),
                                          static_cast<unsigned long>(pci_station_of(stationId_)), true);
            } catch (const NError& error) {
                HV_LOG(LOG_LEVEL_ERROR, "Session %s: video node not stopped (0x%X)", name_.c_str(),
                       static_cast<unsigned>(error.Code()));
            }
            if (modelCode_ == kModelQ710) {
                displayNumber_ = 0;
                serialNumber_ = 0;
            }
            break;
        case DEVICE_TYPE_USB_BOX:
            usbRun_ = false;
            wake_.notify_all();
            // A start under way (the display thread's) already gives the
            // fresh log-in screen.
            restart = restartUsbDisplay && !displayStarting_;
            displayStarting_ = displayStarting_ || restart;
            break;
        case DEVICE_TYPE_NETWORK:
            if (linkPid_ > 0) {
                if (kill(linkPid_, SIGTERM) == 0)
                    linkPid_ = 0;
                else
                    HV_LOG(LOG_LEVEL_ERROR, "Couldn't terminate P-Series transport.\n");
            }
            break;
        default: break;
    }
    state_ = SESSION_INITIALIZED;
    userName_.clear();
    lock.unlock();
    if (display) DisplayManager()->StopDisplay(*display);
    if (!restart) return;
    lock.lock();
    StartDisplayOutsideLock(lock, nodePath_);
}

int Session::Terminate() {
    Guard guard(lock_);
    if (state_ != SESSION_AUTHORIZED) return 0;
    state_ = SESSION_SUSPENDED;
    if (linkPid_ <= 0) return 0;  // never signal 0 or -1: that reaches a whole group
    if (kill(linkPid_, SIGTERM) != 0) return linkPid_;
    linkPid_ = 0;
    return 0;
}

int Session::CreateDevices() {
    if (deviceType_ != DEVICE_TYPE_NETWORK) return -1;
    const VideoDeviceRequest request{.station_id = stationId_,
                                     .model_code = modelCode_,
                                     .width = width_,
                                     .height = height_,
                                     .depth = depth_,
                                     .auxiliary_value = auxiliaryValue_,
                                     .video_modes = videoModes_,
                                     .information_block = informationBlock_};
    const VideoDeviceFactory& factory = env_.create_video_device;

    Guard guard(lock_);
    if (videoDevice_) return 0;
    int queueId = -1;
    VirtualDevice* device = factory ? factory(request, &queueId) : nullptr;
    if (!device) {
        HV_LOG(LOG_LEVEL_ERROR, "Session %s: no video device", name_.c_str());
        return -1;
    }
    videoDevice_ = device;
    queueId_ = queueId;
    return 0;
}

void Session::ReleaseDevices() {
    Guard guard(lock_);
    if (videoDevice_) vdev_release(videoDevice_);
    videoDevice_ = nullptr;
    // The station queue goes with the segment; stations with clock-made ids
    // would otherwise leave one queue behind per connection.
    if (queueId_ >= 0) msgctl(queueId_, IPC_RMID, nullptr);
    queueId_ = -1;
}

void Session::SetDisplayNumber(int32_t display) {
    Guard guard(lock_);
    displayNumber_ = display;
    displayText_ = display_text(display);
}

void Session::SetProgram(std::string_view program) {
    program = program.substr(0, program.find('\0'));
    Guard guard(lock_);
    program_.assign(program.substr(0, kSessionProgramMax));
}

std::string Session::ClearLinkProcess() {
    Guard guard(lock_);
    linkPid_ = 0;
    return std::exchange(displayText_, std::nullopt).value_or(std::string());
}

void Session::FillRecord(SessionRecord& record) {
    Guard guard(lock_);
    SessionRecordFields fields;
    fields.device_type = deviceType_;
    fields.state = state_;
    fields.display_number = displayNumber_;
    fields.station_id = stationId_;
    fields.serial_number = serialNumber_;
    fields.title = title_;
    fields.device_name = deviceName_;
    fields.device_address = deviceType_ == DEVICE_TYPE_NETWORK ? deviceAddress_ : 0;
    fields.start_time = startTime_;
    fields.version = version_;
    fields.user_name = userName_;
    record = make_session_record(fields);
}

DisplayMode Session::GetCurrentMode() {
    return make_display_mode(width_, height_, static_cast<uint16_t>(depth_), 60);
}

uint32_t Session::SerialNumber() { return Read(serialNumber_); }
int32_t Session::DisplayNumber() { return Read(displayNumber_); }
std::string Session::DisplayText() { return Read(displayText_).value_or(std::string()); }
pid_t Session::ProcessId() { return Read(linkPid_); }
uint32_t Session::State() { return Read(state_); }
std::string Session::UserName() { return Read(userName_); }
std::string Session::DeviceName() { return Read(deviceName_); }
std::string Session::VersionText() { return Read(version_); }
std::string Session::Program() { return Read(program_); }
bool Session::DisplayThreadRunning() { return Read(usbThreadActive_); }
