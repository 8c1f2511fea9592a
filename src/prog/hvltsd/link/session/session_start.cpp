#include "link/session/session_start.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "link/common/link_signals.h"
#include "link/common/link_state.h"
#include "link/handshake/descriptor_channels.h"
#include "link/handshake/link_device_record.h"
#include "link/handshake/station_identity.h"
#include "link/session/control_messages.h"
#include "link/session/device_autologin.h"
#include "link/session/session_program.h"
#include "link/session/usb_attach.h"
#include "records/identity.h"
#include "sys/log.h"
#include "sys/sync.h"
#include "sys/user_account.h"
#include "videodev/video_device.h"

namespace {

constexpr uint32_t kMaxDepth = 32;
constexpr uint32_t kDepthForDeepScreens = 16;

class SessionDispatcher : public SlotDispatcher {
public:
    ControlChannel* control = nullptr;
    StationLink* link = nullptr;
    void OnSlotMessage(ChannelRole role, std::span<uint8_t> body) override {
        if (role == ChannelRole::kControl && control) HandleControlMessage(*control, body);
        if (role == ChannelRole::kAudio && link && link->Audio() && !link->Audio()->Receive(body))
            LogPeerFault(link->Slots(), "Dropped an audio message of %zu bytes too short for its kind", body.size());
        if (role == ChannelRole::kInput && link && link->Input()) link->Input()->Deliver(link->Slots(), body);
        if (role == ChannelRole::kUsb && link && link->Usb() && !link->Usb()->Receive(body))
            LogPeerFault(link->Slots(), "Dropped a USB message of %zu bytes that does not hold its fields",
                         body.size());
    }
};

std::string peer_text(uint32_t address) {
    char text[INET_ADDRSTRLEN] = "";
    in_addr in{address};
    return address && inet_ntop(AF_INET, &in, text, sizeof text) ? text : "";
}

SessionSetupRecord make_setup_record(const DeviceConnection& connection, const linkwire::ClientDescriptor& descriptor,
                                     uint32_t station_id, int socket) {
    SessionSetupRecord record{};
    record.station_id = station_id;
    record.device_socket = socket;
    record.width = descriptor.width;
    record.height = descriptor.height;
    record.depth = descriptor.depth;
    record.encrypted = connection.encrypted;
    record.key_derivation = connection.key_derivation;
    record.crypt_context_key = connection.process_id;
    SlotTable slots;
    MatchDescriptorChannels(linkwire::RecordBytes(descriptor), slots);
    PutSetupSlots(record, slots);
    std::memcpy(record.capabilities, descriptor.encoder_caps, sizeof record.capabilities);
    return record;
}

// The display number of a display text ":N"; -1 when it has none.
int display_number_of(const char* display) {
    const std::optional<int32_t> number = display ? display_number_from_text(display) : std::nullopt;
    return number && *number >= 0 ? *number : -1;
}

// The link thread with what it needs for the session's life.
class RunningLink {
public:
    RunningLink(LinkState& state, DeviceConnection& connection, const SessionSetupRecord& record,
                const SessionStartSettings& settings, uint32_t peer_address)
        : state_(state), usb_attach_(settings.link.usbip_path, std::chrono::seconds(settings.link.usbip_timeout)) {
        StationLinkOptions options = settings.station;
        options.control_tick = [this] { ControlTick(*control_); };
        if (!settings.link.remote_hcd_socket.empty())
            options.remote_hcd = RemoteHcdSocketOpener(settings.link.remote_hcd_socket);
        link_ = new StationLink(state, record, connection.CryptContext(), dispatcher_, options);
        control_ = std::make_unique<ControlChannel>(
            link_->Slots(), connection.CryptContext(), link_->Segment() ? link_->Segment()->StationQueue() : -1,
            [this](const std::string& peer, const std::string& bus_id) { usb_attach_.Request(peer, bus_id); },
            peer_text(peer_address));
        // The sound paths of the session's user are the user's own from now
        // on, and the USB redirection may begin.
        control_->user_started = [this](const std::string& user) {
            const std::optional<UserAccount> account = find_user_account(user);
            if (account && link_->Audio()) link_->Audio()->SetSessionUser(account->uid);
            if (link_->Usb()) link_->Usb()->MarkReady();
        };
        dispatcher_.control = control_.get();
        dispatcher_.link = link_;
    }
    // A started thread still uses the link, the dispatcher and the control
    // channel: it is stopped and joined before they go, whatever ended the
    // session start (an exception included).
    ~RunningLink() {
        if (started_) {
            state_.stop_request.store(1);
            Join();
        }
        delete link_;  // only a link whose thread never ran is still ours
    }

    bool Start() {
        started_ = pthread_create(&thread_, nullptr, StationLinkThread, link_) == 0;
        return started_;
    }
    // The thread frees the link when it ends.
    void Join() {
        if (!started_) return;
        pthread_join(thread_, nullptr);
        started_ = false;
        link_ = nullptr;
    }

    // Waits at most `limit` for the link to end, then stops it.
    void JoinWithin(std::chrono::milliseconds limit) {
        if (!started_) return;
        timespec deadline{};
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_sec += static_cast<time_t>(limit.count() / 1000);
        deadline.tv_nsec += static_cast<long>(limit.count() % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) deadline.tv_sec += 1, deadline.tv_nsec -= 1000000000L;
        if (pthread_timedjoin_np(thread_, nullptr, &deadline) == 0) {
            started_ = false;
            link_ = nullptr;
            return;
        }
        HV_LOG(LOG_LEVEL_WARN, "The device did not end its link: the link is stopped");
        state_.stop_request.store(1);
        Join();
    }

private:
    LinkState& state_;
    // Declared before the control channel that hands it requests; it ends
    // (killing a running tool) when the link is over.
    UsbAttachWorker usb_attach_;
    SessionDispatcher dispatcher_;
    std::unique_ptr<ControlChannel> control_;
    StationLink* link_ = nullptr;
    pthread_t thread_{};
    bool started_ = false;
};

class SessionStart {
public:
    SessionStart(LinkState& state, DeviceConnection& connection, linkwire::ClientDescriptor& descriptor,
                 IDisplayManagerClient& display_manager, const SessionStartSettings& settings)
        : state_(state),
          connection_(connection),
          descriptor_(descriptor),
          display_manager_(display_manager),
          settings_(settings),
          cli_(settings.netapi_timeout) {}

    int Run();

private:
    bool CheckDevice();
    int CreateSession(const DeviceRecord& record);
    int StartAndDisplay();
    int FailureReport(int result, const std::string& text);
    void StopOwnSession();
    bool WaitUnlessStopped(std::chrono::milliseconds delay) const;

    LinkState& state_;
    DeviceConnection& connection_;
    linkwire::ClientDescriptor& descriptor_;
    IDisplayManagerClient& display_manager_;
    const SessionStartSettings& settings_;
    CliTcp cli_;
    StationIdentity station_{};
    std::string station_name_;
    std::unique_ptr<RunningLink> link_;
};

bool SessionStart::CheckDevice() {
    const auto identity = NetworkStationIdentity(SerialBytes(descriptor_.serial), descriptor_.head, time(nullptr));
    if (!identity) {
        HV_LOG(LOG_LEVEL_ERROR, "Device refused: its serial number gives no usable station number");
        return false;
    }
    station_ = *identity;
    connection_.station_number = static_cast<int32_t>(station_.number);
    if (descriptor_.depth > kMaxDepth) descriptor_.depth = kDepthForDeepScreens;
    if (!ScreenFitsVideoDevice(DescriptorModelCode(descriptor_), descriptor_.width, descriptor_.height,
                               descriptor_.depth)) {
        HV_LOG(LOG_LEVEL_ERROR, "Device of station %u refused: screen %ux%u at %u bits does not fit its frame buffer",
               station_.number, descriptor_.width, descriptor_.height, descriptor_.depth);
        return false;
    }
    return true;
}

int SessionStart::Run() {
    // The daemon's stop signals this process: it must only end the link.
    InstallLinkSignals();
    if (!CheckDevice()) {
        WipeDescriptorCredentials(descriptor_);
        connection_.SendText(UnknownErrorText(kStartRefusedDevice).c_str());
        return kStartFailedEarly;
    }
    char name[64];
    std::snprintf(name, sizeof name, "P-%d", static_cast<int>(station_.id));
    station_name_ = name;

    const DeviceRecord record = MakeLinkDeviceRecord(connection_, descriptor_, station_.id, station_.number);
    const uint32_t peer_address = record.device_address;  // the record is packed
    HV_LOG(LOG_LEVEL_INFO, "Device %s accepted as station %u", peer_text(peer_address).c_str(), station_.id);
    // The link's own descriptor: it closes it when the link ends, while this
    // one stays for the texts of a failure report.
    const int link_socket = fcntl(connection_.socket, F_DUPFD_CLOEXEC, 0);
    if (link_socket < 0) {
        HV_LOG(LOG_LEVEL_ERROR, "No descriptor for the link of station %u", station_.number);
        connection_.SendText(kTextInternalError);
        return kStartFailedEarly;
    }
    const SessionSetupRecord setup = make_setup_record(connection_, descriptor_, station_.id, link_socket);
    // Decided now, while the device's credentials are at hand, but put in
    // place by the daemon only if it lists this link's session.
    AutologinPaths pending = settings_.autologin;
    pending.pending_link = getpid();
    {
        DeviceCredentials credentials = ReadDeviceCredentials(descriptor_);
        AutologinFailureFile failures(settings_.autologin_failure_folder);
        AutologinThrottle throttle(failures,
                                   {std::chrono::seconds(settings_.link.autologin_failure_delay),
                                    std::chrono::seconds(settings_.link.autologin_failure_delay_max)},
                                   [this](std::chrono::milliseconds delay) { return WaitUnlessStopped(delay); });
        DecideAutologin(station_name_.c_str(), credentials, pending, &throttle, peer_address);
    }
    // Once the daemon has answered, a pending file left is one it refused.
    const std::string pending_file = pending.PendingRuntimeFile(station_name_.c_str(), pending.pending_link);
    WipeDescriptorCredentials(descriptor_);

    if (!cli_.Connect(settings_.netapi_address.c_str(), settings_.netapi_port)) {
        HV_LOG(LOG_LEVEL_ERROR, "Connecting to the daemon failed (station %d)", static_cast<int>(station_.number));
        unlink(pending_file.c_str());
        connection_.SendText(kTextInternalError);
        close(link_socket);
        return kStartFailedEarly;
    }
    const int created = CreateSession(record);
    unlink(pending_file.c_str());
    if (created != 0) {
        close(link_socket);
        return created;
    }
    char program[kSessionProgramPathSize];
    if (const size_t length = session_program_path(&descriptor_, program); length > 0)
        cli_.SetSessionProgram(station_.id, program, static_cast<uint32_t>(length + 1));

    link_ = std::make_unique<RunningLink>(state_, connection_, setup, settings_, peer_address);
    if (!link_->Start()) {
        HV_LOG(LOG_LEVEL_ERROR, "pthread_create() error");
        return FailureReport(kStartFailed, UnknownErrorText(kStartFailed));
    }
    const int result = StartAndDisplay();
    if (result != 0) return result;
    link_->Join();
    StopOwnSession();
    cli_.Close();
    return 0;
}

bool SessionStart::WaitUnlessStopped(std::chrono::milliseconds delay) const {
    constexpr std::chrono::milliseconds kStep{50};
    for (auto waited = std::chrono::milliseconds{0}; waited < delay; waited += kStep) {
        if (state_.stop_request.load()) return false;
        sleep_ms(static_cast<unsigned>(std::min(kStep, delay - waited).count()));
    }
    return !state_.stop_request.load();
}

int SessionStart::CreateSession(const DeviceRecord& record) {
    const uint32_t address = record.device_address;
    const int32_t result = cli_.CreateSession(0, 1, 0, address, &record, static_cast<uint32_t>(sizeof record));
    // The daemon's codes are unsigned: a negative answer is a failure, never a success.
    if (static_cast<uint32_t>(result) <= kCreateSessionLastSuccess) return 0;
    HV_LOG(LOG_LEVEL_ERROR, "Creating the session failed (%08x) for station %d", static_cast<unsigned>(result),
           static_cast<int>(station_.number));
    connection_.SendText(result == kCliTcpTimedOut ? kTextServerTimeout : UnknownErrorText(result).c_str());
    StopOwnSession();
    cli_.Close();
    return kStartFailedEarly;
}

int SessionStart::StartAndDisplay() {
    // By this process's id, as the stop: when the device has connected again
    // meanwhile, the station's session is the newer link's to start.
    const int32_t started = cli_.StartSession(SESSION_KEY_PROCESS, static_cast<uint32_t>(getpid()));
    if (started == kSessionStartResumed) {
        SetSendingSuspended(state_, true);
        return 0;
    }
    if (started == kCliTcpTimedOut) return FailureReport(started, kTextServerTimeout);
    if (started != 0) return FailureReport(started, UnknownErrorText(started));

    SetSendingSuspended(state_, true);
    const std::string id = std::to_string(station_.id);
    const std::optional<std::string> display = display_manager_.StartDisplay(id, station_name_, id);
    const int number = display ? display_number_of(display->c_str()) : -1;
    if (number < 0) return FailureReport(kStartFailed, kTextDisplayFailed);
    // Keyed by this process: when the device has connected again meanwhile,
    // the station's session is another link's, and this display would run
    // on with no session to stop it.
    if (cli_.SetDisplayNumber(static_cast<int32_t>(station_.id), number, getpid()) == kNetApiDisplayNotSet) {
        HV_LOG(LOG_LEVEL_WARN, "Station %u has a newer session: display %s stopped", station_.id, display->c_str());
        display_manager_.StopDisplay(*display);
        return FailureReport(kStartFailed, kTextDisplayFailed);
    }
    // The link binds its stream notice socket for this display.
    state_.display_number.store(number);
    return 0;
}

int SessionStart::FailureReport(int result, const std::string& text) {
    HV_LOG(LOG_LEVEL_ERROR, "%s", text.c_str());
    HV_LOG(LOG_LEVEL_ERROR, "Starting the session failed (%x) for station %u", static_cast<unsigned>(result),
           station_.number);
    connection_.SendText(text.c_str());
    StopOwnSession();
    cli_.Close();
    if (link_) link_->JoinWithin(settings_.failure_link_wait);
    return result;
}

// By this process's id, not the station id: a device that has connected
// again meanwhile has a new session under the same station id.
void SessionStart::StopOwnSession() { cli_.StopSession(SESSION_KEY_PROCESS, static_cast<uint32_t>(getpid())); }

}  // namespace

std::string UnknownErrorText(int32_t result) {
    char text[64];
    std::snprintf(text, sizeof text, kTextUnknownErrorFormat, static_cast<unsigned>(result));
    return text;
}

int DeviceConnection::StartSession(LinkState& state, linkwire::ClientDescriptor& descriptor,
                                   IDisplayManagerClient& display_manager, const SessionStartSettings& settings) {
    SessionStart start(state, *this, descriptor, display_manager, settings);
    return start.Run();
}
