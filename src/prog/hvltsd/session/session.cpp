/*
 * Carries one device's session from its record through start, log-in, suspension and stop to the
 * release of its devices, with separate branches for PCI stations, USB boxes and network devices.
 * One recursive lock guards the changing fields, but the display manager is called with that lock
 * given up. Two fields bridge the gap: display_starting_ keeps a second start from asking for
 * another display, and stop_generation_ tells a returning start that a stop came in between. An
 * unlock gives up one level only, so Start and Stop must not be called by a thread that already
 * holds the lock.
 */
#include "session/session.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>

#include "hvxhid.h"
#include "kdrv/korrelctl.h"
#include "kdrv/station_queue.h"
#include "records/identity.h"
#include "records/model_text.h"
#include "records/text_field.h"
#include "sys/log.h"
#include "sys/nerror.h"

namespace {

constexpr size_t kPciVersionChars = 5;
constexpr uint32_t kModelQ710 = 37;

// A session whose environment wires no display manager cannot start a display.
class NoDisplayManager final : public IDisplayManagerClient {
public:
    std::optional<std::string> StartDisplay(const std::string& device, const std::string&,
                                            const std::string&) override {
        // The empty answer is no error for the session: a PCI station still counts as started,
        // only without a display.
        HV_LOG(LOG_LEVEL_ERROR, "No display manager for %s", device.c_str());
        return std::nullopt;
    }
    void StopDisplay(const std::string&) override {}
};

}  // namespace

// The order of the last steps matters. name_ must exist before it is logged, and QueryDevice comes
// at the end because it reads the type, model, address and text copied above and may replace the
// version_ just composed.
Session::Session(const DeviceRecord& record, SessionOwner* owner, SessionEnvironment environment)
    : env_(std::move(environment)), owner_(owner) {
    display_number_ = record.display_number;
    station_id_ = record.station_id;
    session_number_ = record.session_number;
    serial_number_ = record.serial_number;
    link_pid_ = static_cast<pid_t>(record.link_pid);
    // Starts equal to link_pid_ but parts from it later: Terminate clears this one even when the
    // link process could not be signalled.
    lookup_pid_ = link_pid_;
    device_type_ = record.device_type;
    width_ = record.width;
    height_ = record.height;
    depth_ = record.depth;
    std::memcpy(video_modes_, record.video_modes, sizeof video_modes_);
    auxiliary_value_ = record.auxiliary_value;
    std::memcpy(information_block_, record.information_block, sizeof information_block_);
    node_path_ = read_text_field(record.node_path);
    device_text_ = read_text_field(record.device_text);
    device_address_ = record.device_address;
    firmware_major_ = record.firmware_major;
    firmware_minor_ = record.firmware_minor;
    model_code_ = record.model_code;
    model_revision_ = record.model_revision;
    firmware_build_ = record.firmware_build;

    title_ = session_title(device_type_, session_number_);
    name_ = session_name(device_type_, station_id_, serial_number_);
    HV_LOG(LOG_LEVEL_INFO, "New device %s connected", name_.c_str());

    if (device_type_ == DEVICE_TYPE_NETWORK)
        version_ = version_text(model_code_, model_revision_, firmware_major_, firmware_minor_, firmware_build_);
    QueryDevice();
}

// StopSession catches its own exceptions, so the devices are released even after a failed stop.
// The outer handler is for the rest: an exception that left a destructor would end the whole
// daemon.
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

// A PCI station is described from its record alone. Only network devices with a model code up to
// kOlderNetworkModelMax are asked for their identity; newer ones keep the version composed in the
// constructor.
void Session::QueryDevice() {
    if (device_type_ == DEVICE_TYPE_PCI_STATION) {
        device_name_ = card_model_name(model_code_);
        version_ = device_text_.substr(0, kPciVersionChars);
        return;
    }
    if (device_type_ != DEVICE_TYPE_NETWORK || model_code_ > kOlderNetworkModelMax) return;
    // Runs before the session is shared, so the texts need no lock yet.
    DeviceQueryTarget target;
    target.address = device_address_;
    target.port = env_.device_query_port;
    target.timeout = env_.device_query_timeout;
    query_device_identity(target, version_, device_name_);
}

std::shared_ptr<IDisplayManagerClient> Session::DisplayManager() const {
    if (env_.display_manager) return env_.display_manager;
    // Built once, on first need, and shared by the sessions that have no manager of their own.
    static const auto unwired = std::make_shared<NoDisplayManager>();
    return unwired;
}

std::optional<std::string> Session::StartOwnDisplay(const std::string& device) {
    return DisplayManager()->StartDisplay(device, name_, std::to_string(station_id_));
}

void Session::RecordStartTime() { filetime_now(&start_time_); }

void Session::TakeDisplayText(const std::string& text) {
    display_text_ = text;
    // A text that yields no number still replaces display_text_, while display_number_ keeps its
    // former value.
    if (auto number = display_number_from_text(text)) display_number_ = *number;
}

// Gives -1 for a session already started or authorized and for an unknown device type. A suspended
// network session passes the first check and resumes.
int Session::Start() {
    std::unique_lock lock(lock_);
    if (state_ == SESSION_STARTED || state_ == SESSION_AUTHORIZED) return -1;
    switch (device_type_) {
    case DEVICE_TYPE_PCI_STATION: return StartPciStation(lock);
    case DEVICE_TYPE_USB_BOX: return StartUsbBox();
    case DEVICE_TYPE_NETWORK:
        RecordStartTime();
        if (state_ == SESSION_SUSPENDED) {
            // Terminate suspends authorized sessions only, so resuming goes straight back to that
            // state without a new log-in.
            state_ = SESSION_AUTHORIZED;
            return kSessionStartResumed;
        }
        state_ = SESSION_STARTED;
        return 0;
    default: RecordStartTime(); return -1;
    }
}

int Session::StartPciStation(std::unique_lock<std::recursive_mutex>& lock) {
    const auto card = static_cast<unsigned long>(pci_card_of(station_id_));
    const auto station = static_cast<unsigned long>(pci_station_of(station_id_));
    // Comes before state_ changes, so an exception from the video node leaves the session in its
    // former state.
    station_video_set_stopped(card, station, false);
    RecordStartTime();
    // Set before the lock is given up for the display: a second Start during the wait then returns
    // -1, and a Stop finds a session it can stop.
    state_ = SESSION_STARTED;
    if (display_starting_) return 0;  // a start already under way gives the display

    char node[64];
    std::snprintf(node, sizeof node, STATION_VIDEO_PATH_FORMAT, card, station);
    StartDisplayOutsideLock(lock, node);
    return 0;
}

// Takes the lock held and returns with it held; false means that no display came. Example: a PCI
// start notes generation 3, a Stop during the wait makes it 4, and the display that arrives is
// stopped again instead of being stored.
bool Session::StartDisplayOutsideLock(std::unique_lock<std::recursive_mutex>& lock, const std::string& device) {
    display_starting_ = true;
    const uint64_t generation = stop_generation_;
    lock.unlock();
    std::optional<std::string> display;
    // An exception must not skip the lines below: display_starting_ would stay true, and later
    // starts of a PCI station would return without asking for a display.
    try {
        display = StartOwnDisplay(device);
    } catch (...) {
        // A display manager that fails is no failure of the session.
    }
    lock.lock();
    display_starting_ = false;
    if (!display) return false;
    // A USB box shows its log-in screen whatever happened meanwhile; a PCI
    // station stopped meanwhile wants no display.
    if (device_type_ != DEVICE_TYPE_PCI_STATION || generation == stop_generation_) {
        TakeDisplayText(*display);
        return true;
    }
    lock.unlock();
    DisplayManager()->StopDisplay(*display);
    lock.lock();
    return true;
}

int Session::Stop() { return StopSession(true); }

// Returns 0 even when the stop failed; the failure shows in the log only.
int Session::StopSession(bool restart_usb_display) {
    try {
        std::unique_lock lock(lock_);
        StopLocked(lock, restart_usb_display);
    } catch (const std::exception& error) {
        HV_LOG(LOG_LEVEL_ERROR, "Session %s: stop failed: %s", name_.c_str(), error.what());
    } catch (...) {
        HV_LOG(LOG_LEVEL_ERROR, "Session %s: stop failed", name_.c_str());
    }
    return 0;
}

// The lock comes in held but may be free on return: without a restart it stays given up after the
// unlock below. The caller must not touch guarded fields afterwards.
void Session::StopLocked(std::unique_lock<std::recursive_mutex>& lock, bool restart_usb_display) {
    // Relies on the numeric order of the state constants.
    if (state_ < SESSION_STARTED) return;
    ++stop_generation_;
    // Taking the text out under the lock gives the display to this call alone, so two stops at
    // once cannot both stop it.
    const std::optional<std::string> display = std::exchange(display_text_, std::nullopt);
    bool restart = false;

    switch (device_type_) {
    case DEVICE_TYPE_PCI_STATION:
        // A node that cannot be stopped is only logged, so that the state is still reset and the
        // display still ended.
        try {
            station_video_set_stopped(static_cast<unsigned long>(pci_card_of(station_id_)),
                                      static_cast<unsigned long>(pci_station_of(station_id_)), true);
        } catch (const NError& error) {
            HV_LOG(LOG_LEVEL_ERROR, "Session %s: video node not stopped (0x%X)", name_.c_str(),
                   static_cast<unsigned>(error.Code()));
        }
        if (model_code_ == kModelQ710) {
            display_number_ = 0;
            serial_number_ = 0;
        }
        break;
    case DEVICE_TYPE_USB_BOX:
        // Changed under the lock and before the notification, so a thread that wakes and takes the
        // lock sees the new value.
        usb_run_ = false;
        wake_.notify_all();
        // A start under way (the display thread's) already gives the
        // fresh log-in screen.
        restart = restart_usb_display && !display_starting_;
        // Raised before the lock is given up below, so no other start can slip in while the old
        // display is being stopped. A flag already set by another start is kept.
        display_starting_ = display_starting_ || restart;
        break;
    case DEVICE_TYPE_NETWORK:
        if (link_pid_ > 0) {
            if (kill(link_pid_, SIGTERM) == 0)
                link_pid_ = 0;
            else
                HV_LOG(LOG_LEVEL_ERROR, "Couldn't terminate P-Series transport.\n");
        }
        break;
    default: break;
    }
    // State and user name are reset before the unlock, so other threads see a stopped session
    // while the display manager is still at work.
    state_ = SESSION_INITIALIZED;
    user_name_.clear();
    lock.unlock();
    if (display) DisplayManager()->StopDisplay(*display);
    if (!restart) return;
    lock.lock();
    // The old display has been stopped by now. The new one is stored although the session stays in
    // SESSION_INITIALIZED.
    StartDisplayOutsideLock(lock, node_path_);
}

// Suspends an authorized session and ends its link process. Gives 0 on success or when there is
// nothing to do, and the process id when the signal could not be sent; link_pid_ then keeps it.
int Session::Terminate() {
    Guard guard(lock_);
    if (state_ != SESSION_AUTHORIZED) return 0;
    state_ = SESSION_SUSPENDED;
    // The link's end must not end the session: its display keeps running.
    lookup_pid_ = 0;
    if (link_pid_ <= 0) return 0;  // never signal 0 or -1: that reaches a whole group
    if (kill(link_pid_, SIGTERM) != 0) return link_pid_;
    link_pid_ = 0;
    return 0;
}

// Gives 0 when a video device was made or already exists, and -1 for other device types, a
// departed session or a factory that is missing or fails.
int Session::CreateDevices() {
    if (device_type_ != DEVICE_TYPE_NETWORK) return -1;
    const VideoDeviceRequest request{.station_id = station_id_,
                                     .model_code = model_code_,
                                     .width = width_,
                                     .height = height_,
                                     .depth = depth_,
                                     .auxiliary_value = auxiliary_value_,
                                     .video_modes = video_modes_,
                                     .information_block = information_block_};
    const VideoDeviceFactory& factory = env_.create_video_device;

    // Held across the factory call, so a ReleaseDevices at the same time either comes first and
    // sets departed_, or waits and then releases the new device.
    Guard guard(lock_);
    if (departed_) {
        HV_LOG(LOG_LEVEL_INFO, "Session %s was replaced before its devices were made", name_.c_str());
        return -1;
    }
    if (video_device_) return 0;
    int queue_id = -1;
    VirtualDevice* device = factory ? factory(request, &queue_id) : nullptr;
    if (!device) {
        HV_LOG(LOG_LEVEL_ERROR, "Session %s: no video device", name_.c_str());
        return -1;
    }
    video_device_ = device;
    queue_id_ = queue_id;
    return 0;
}

// May run more than once, the last time from the destructor. Each handle is swapped for its empty
// value as it is released, so a later call cannot release it again, and departed_ stays set to bar
// new devices.
void Session::ReleaseDevices() {
    Guard guard(lock_);
    const bool departing = !std::exchange(departed_, true);
    // The queue before the segment: a daemon killed in between leaves a
    // segment, by which the next daemon knows the queue beside it as ours.
    // Stations with clock-made ids would leave one queue behind per connection.
    station_queue_remove(std::exchange(queue_id_, -1));
    if (video_device_) vdev_release(std::exchange(video_device_, nullptr));
    // Only once: by the time a held session is destroyed, the FIFO may be
    // its replacement's.
    if (departing && device_type_ == DEVICE_TYPE_NETWORK) RemoveHidControlFifo();
}

void Session::RemoveHidControlFifo() {
    char path[HVXHID_PATH_SIZE];
    const std::string id = std::to_string(station_id_);
    if (!hvxhid_endpoint_path(path, HVXHID_HIDCTL, id.c_str(), nullptr)) return;
    const char* name = std::strrchr(path, '/');
    // `name` begins with the last slash, which joins the two parts: the folder "/a" and the path
    // "/b/c" give "/a/c".
    const std::string fifo = env_.input_endpoint_dir + (name ? name : path);
    struct stat status {};
    // The folder is root's alone; only a FIFO is the link's.
    if (lstat(fifo.c_str(), &status) == 0 && S_ISFIFO(status.st_mode) && unlink(fifo.c_str()) != 0)
        HV_LOG(LOG_LEVEL_ERROR, "Session %s: hid-control FIFO %s not removed", name_.c_str(), fifo.c_str());
}

// Example: with the text of display 5 stored, a report of 7 stores the new text and stops 5 once
// the lock is free. A second report of 7 finds equal texts and stops nothing.
void Session::SetDisplayNumber(int32_t display) {
    std::optional<std::string> replaced;
    {
        Guard guard(lock_);
        display_number_ = display;
        replaced = std::exchange(display_text_, display_text(display));
        if (replaced == display_text_) replaced.reset();
    }
    // Nobody else knows the display any more: a stale link that reports its
    // own display over the new one must not leave an X server running.
    if (replaced) DisplayManager()->StopDisplay(*replaced);
}

void Session::SetProgram(std::string_view program) {
    // Without a NUL, find gives npos and substr keeps the whole text. The cut at
    // kSessionProgramMax comes after this one, so bytes behind a NUL never get in.
    program = program.substr(0, program.find('\0'));
    Guard guard(lock_);
    program_.assign(program.substr(0, kSessionProgramMax));
}

// Hands over the display's text, empty when there is none. The session forgets it, so a later Stop
// will not stop that display; that is left to the caller.
std::string Session::ClearLinkProcess() {
    Guard guard(lock_);
    link_pid_ = 0;
    lookup_pid_ = 0;
    return std::exchange(display_text_, std::nullopt).value_or(std::string());
}

// An empty optional equals no string, so a session without a display answers false even to an
// empty text.
bool Session::ForgetDisplay(const std::string& display) {
    Guard guard(lock_);
    if (display_text_ != display) return false;
    display_text_.reset();
    return true;
}

// Copies the fields under one hold of the lock, so the state, user name and display number in a
// record belong to the same moment. Devices other than network ones report address 0.
void Session::FillRecord(SessionRecord& record) {
    Guard guard(lock_);
    SessionRecordFields fields;
    fields.device_type = device_type_;
    fields.state = state_;
    fields.display_number = display_number_;
    fields.station_id = station_id_;
    fields.serial_number = serial_number_;
    fields.title = title_;
    fields.device_name = device_name_;
    fields.device_address = device_type_ == DEVICE_TYPE_NETWORK ? device_address_ : 0;
    fields.start_time = start_time_;
    fields.version = version_;
    fields.user_name = user_name_;
    record = make_session_record(fields);
}

DisplayMode Session::GetCurrentMode() { return make_display_mode(width_, height_, static_cast<uint16_t>(depth_), 60); }

uint32_t Session::SerialNumber() { return Read(serial_number_); }
int32_t Session::DisplayNumber() { return Read(display_number_); }
std::string Session::DisplayText() { return Read(display_text_).value_or(std::string()); }
pid_t Session::ProcessId() { return Read(link_pid_); }
pid_t Session::LinkLookupPid() { return Read(lookup_pid_); }
uint32_t Session::State() { return Read(state_); }
std::string Session::UserName() { return Read(user_name_); }
std::string Session::DeviceName() { return Read(device_name_); }
std::string Session::VersionText() { return Read(version_); }
std::string Session::Program() { return Read(program_); }
bool Session::DisplayThreadRunning() { return Read(usb_thread_active_); }
