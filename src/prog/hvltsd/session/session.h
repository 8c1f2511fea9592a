// One terminal of the daemon: an access device or PCI-card station with its X
// display, its link process, its video device and its logged-in user.
// Reference-counted; the session list creates it, starts and stops it and
// holds it until the last reference goes.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "netapi/message.h"
#include "records/device_record.h"
#include "records/session_record.h"
#include "records/station_records.h"
#include "session/session_services.h"
#include "sys/filetime.h"
#include "sys/pointer_object.h"

constexpr size_t kSessionUserNameMax = 31;
// The program field holds 520 bytes, but only what the 512-byte program
// field of SessionProgramRecord can carry is kept.
constexpr size_t kSessionProgramMax = sizeof(SessionProgramRecord::program);
constexpr uint32_t kOlderNetworkModelMax = 299;

class Session : public CxPointerObject {
public:
    Session(const DeviceRecord& record, SessionOwner* owner, SessionEnvironment environment = {});
    ~Session() override;

    // 0, -1, or kSessionStartResumed; see the device types in the source.
    int Start();
    // Always 0; never throws.
    int Stop();
    // Disconnect of an authorized network session: 0, or the link process id
    // that could not be signalled.
    int Terminate();
    // Network devices: makes the station's video device and queue (0); other
    // types make nothing (-1).
    int CreateDevices();
    // Removes the station's video segment and queue by the ids they were
    // made with, whatever their user wrote into the segment, and the
    // hid-control FIFO that the station's link made. Called when the session
    // leaves the list: a reconnecting device's new session takes the same
    // key and FIFO path, so a departed session that is still held somewhere
    // must not take the new one's with it when it is finally destroyed, nor
    // make devices afterwards: CreateDevices then answers -1.
    void ReleaseDevices();

    // A different display text that this replaces is stopped.
    void SetDisplayNumber(int32_t display);
    void SetProgram(std::string_view program);
    // The link process has ended and is being reaped: forget its id, both
    // the one to signal and the one to be found by, so that no later stop
    // signals a reused id, and the display text, which the caller stops
    // itself. Answers that display text (empty when none).
    std::string ClearLinkProcess();
    // The display `display` has ended by itself: forgets it, so that no stop
    // is sent for a number the display manager may have handed on. False
    // when the session shows another display or none.
    bool ForgetDisplay(const std::string& display);

    void FillRecord(SessionRecord& record);
    DisplayMode GetCurrentMode();

    // PCI stations, index into ResolutionTable: 0; else -1.
    int SetCardResolution(int index);
    // 0 with the station's resolution index (0 when unknown), or the error of
    // the stations table.
    int ReadStationInfo(int* index);

    // A user logged in (name) or out (empty name).
    void StartUserSession(const std::string& user);

    int GetInitialKeyboard(bool* numLock, bool* capsLock, bool* scrollLock);
    // 0, or -1 when korrel.conf could not be locked, read or replaced.
    int SetInitialKeyboard(bool numLock, bool capsLock, bool scrollLock);
    int GetAutostart(std::string& program, std::string& folder);
    // 0, or -1 when korrel.conf could not be locked, read or replaced.
    int SetAutostart(const std::string& program, const std::string& folder);
    int GetAutologin(bool* enabled, std::string& user);
    int SetAutologin(const char* user, const char* password);
    int DisableAutologin();

    uint32_t DeviceType() const { return device_type_; }
    uint32_t StationId() const { return station_id_; }
    uint32_t SessionNumber() const { return session_number_; }
    uint32_t SerialNumber();
    uint32_t ModelCode() const { return model_code_; }
    int32_t DisplayNumber();
    // Empty while no display is known.
    std::string DisplayText();
    // The link process to signal: 0 once it has been signalled.
    pid_t ProcessId();
    // The link process the session is found by: kept after a stop has
    // signalled it, so that the link's own stop request and the reaper still
    // find the session; cleared when the link is reaped or the session is
    // suspended (its display outlives the link).
    pid_t LinkLookupPid();
    uint32_t State();
    std::string UserName();
    std::string DeviceNodePath() const { return node_path_; }
    const std::string& SessionName() const { return name_; }
    std::string DeviceName();
    std::string VersionText();
    std::string Program();
    bool DisplayThreadRunning();

private:
    using Guard = std::lock_guard<std::recursive_mutex>;

    // A copy of a guarded field.
    template <class T>
    T Read(const T& field) {
        Guard guard(lock_);
        return field;
    }

    void QueryDevice();
    int StartPciStation(std::unique_lock<std::recursive_mutex>& lock);
    int StartUsbBox();
    int StopSession(bool restart_usb_display);
    void StopLocked(std::unique_lock<std::recursive_mutex>& lock, bool restart_usb_display);
    void RecordStartTime();
    void TakeDisplayText(const std::string& text);
    // The session's own client, else the process-wide one of this moment.
    std::shared_ptr<IDisplayManagerClient> DisplayManager() const;
    std::optional<std::string> StartOwnDisplay(const std::string& device);
    // Asks for a display without holding the lock (held again on return);
    // whether the display manager gave one.
    bool StartDisplayOutsideLock(std::unique_lock<std::recursive_mutex>& lock, const std::string& device);

    static void DisplayThread(Session* session);
    void RunDisplayThread();
    bool UsbNodeAllowed() const;

    void RemoveHidControlFifo();
    void HandStationToUser(uid_t uid, gid_t gid);
    void SendUserToStation(const std::string& user);

    std::string StationKey(const char* key) const;

    SessionEnvironment env_;
    std::recursive_mutex lock_;
    std::condition_variable_any wake_;  // ends a USB box's wait early

    // Fixed at construction.
    uint32_t device_type_ = 0;
    uint32_t station_id_ = 0;
    uint32_t session_number_ = 0;
    std::string name_;
    std::string title_;
    std::string device_text_;
    std::string node_path_;
    uint32_t device_address_ = 0;
    uint32_t width_ = 0, height_ = 0, depth_ = 0;
    uint32_t video_modes_[kDeviceVideoModeCount] = {};
    uint16_t auxiliary_value_ = 0;
    uint8_t information_block_[128] = {};
    uint32_t model_code_ = 0, model_revision_ = 0;
    uint32_t firmware_major_ = 0, firmware_minor_ = 0, firmware_build_ = 0;

    // Guarded by lock_.
    uint32_t serial_number_ = 0;
    int32_t display_number_ = 0;
    std::optional<std::string> display_text_;
    pid_t link_pid_ = 0;
    pid_t lookup_pid_ = 0;
    // Set when the session leaves the list: it makes no devices after that,
    // since the station's segment key belongs to its replacement.
    bool departed_ = false;
    uint32_t state_ = 0;
    std::string device_name_;
    std::string version_;
    std::string user_name_;
    std::string program_;
    FileTime start_time_{};
    VirtualDevice* video_device_ = nullptr;
    int queue_id_ = -1;
    bool usb_run_ = false;
    bool usb_thread_active_ = false;
    // A display start is under way outside the lock; nobody starts another.
    bool display_starting_ = false;
    // Raised by every stop, so that a display start that finishes after a
    // stop knows it is stale.
    uint64_t stop_generation_ = 0;

    CxAutoCastPointer<SessionOwner> owner_;
};
