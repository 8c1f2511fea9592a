// The daemon's one list of terminal sessions: numbers 1 to 255, lookups by
// station id, display number or link process id, start, stop and removal,
// the session records for local readers, and the events that tell local
// clients and the bus of every change.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "records/device_record.h"
#include "records/identity.h"
#include "records/session_record.h"
#include "session/session.h"
#include "sys/pointer_object.h"

// Where local-request notifications go (the request server). A record
// comes with events 256, 262 and 263; 257 carries none.
class ISessionEventSink {
public:
    virtual ~ISessionEventSink() = default;
    virtual void SessionEvent(uint32_t event, uint32_t station_id, uint32_t value, const SessionRecord* record) = 0;
};

// The StationServer's `Notify` signal; the bus service provides it.
class IStationNotifyTarget {
public:
    virtual ~IStationNotifyTarget() = default;
    virtual void EmitNotify() = 0;
};

using SessionHolder = CxAutoCastPointer<Session>;

class Sessions : public SessionOwner {
public:
    // `environment` is handed to every session made here (tests inject fakes).
    explicit Sessions(SessionEnvironment environment = {});
    ~Sessions() override;

    // The result of Session::CreateDevices; -1 without adding anything for
    // station id 0 or when all 255 numbers are in use. A network session
    // whose video device cannot be made is stopped and removed again.
    int32_t AddSession(DeviceRecord& record);

    bool Find(uint32_t kind, uint32_t key, SessionHolder& out);
    bool FindByStation(uint32_t station_id, SessionHolder& out);
    bool FindByDisplay(int32_t display, SessionHolder& out);
    bool FindByPid(pid_t pid, SessionHolder& out);

    int32_t StartSession(uint32_t kind, uint32_t key);
    bool StopSession(Session* session);
    bool RemoveSession(uint32_t kind, uint32_t key);
    // A suspended session stays as it is (true); any other is stopped.
    bool RemoveSession(Session* session);
    void Disconnect(Session* session);

    // The display of the station's session, reported by `link` (0: by
    // anyone). A link whose session was replaced (another link's session now
    // has the station) sets nothing: false, as when the station has none.
    bool SetDisplay(uint32_t station_id, int32_t display, pid_t link);

    int32_t GetSessionRecords(uint32_t flags, std::span<uint8_t> buffer, uint32_t& length);
    int32_t GetSessionInfo(int32_t display, SessionInfoRecord* record);
    int32_t GetSessionProgram(int32_t display, SessionProgramRecord* record);
    int32_t SetSessionProgram(uint32_t station_id, const char* text, size_t length);
    int32_t SetResolution(uint32_t kind, uint32_t key, int index);
    int32_t GetCurrentResolution(uint32_t kind, uint32_t key, int& index);
    size_t CollectByType(uint32_t device_type, std::vector<SessionHolder>& out);
    void GetSessionListText(uint32_t state, const std::string& user, std::vector<std::string>& out);

    void NotifyEvent(uint32_t event, Session* session, uint32_t value) override;

    void SetConsoleUser(const std::string& user);
    std::string GetConsoleUser();

    // Not owned; the sink clears itself before it goes away.
    void SetNotificationSink(ISessionEventSink* sink);
    void SetStationNotifyTarget(std::shared_ptr<IStationNotifyTarget> target);

    size_t Count();

    // Takes every session off the list (event 257 for each) and drops the
    // list's references. Sessions hold the list in turn, so the owner calls
    // this when it goes away; the destructor alone would never run.
    void DropAll();

private:
    struct PendingEvent {
        uint32_t event;
        uint32_t station_id;
        uint32_t value;
        std::optional<SessionRecord> record;
        bool bus_signal;
    };

    // The list lock, which remembers its holder so that events are only
    // delivered once the raising thread has let it go.
    class ListGuard {
    public:
        explicit ListGuard(Sessions& list);
        ~ListGuard();

    private:
        Sessions& list_;
    };

    bool FindLocked(uint32_t kind, uint32_t key, SessionHolder& out);
    // Under the lock, the first session in list order that `match` accepts.
    template <class Match>
    bool FindFirst(Match match, SessionHolder& out);
    bool StopSessionLocked(Session* session);
    std::optional<uint32_t> TakeNumber();
    void Raise(uint32_t event, Session* session, uint32_t value);
    void RaiseRemoved(uint32_t station_id);
    void Deliver();
    void DeliverOne(const PendingEvent& event);
    bool HoldsListLock() const;

    SessionEnvironment env_;

    std::recursive_mutex lock_;
    std::atomic<std::thread::id> holder_{};
    int depth_ = 0;  // guarded by lock_
    std::vector<SessionHolder> list_;
    bool number_used_[kSessionNumberLast] = {};

    std::mutex queue_lock_;
    std::deque<PendingEvent> queue_;
    bool delivering_ = false;

    std::mutex target_lock_;
    ISessionEventSink* sink_ = nullptr;
    std::shared_ptr<IStationNotifyTarget> bus_target_;

    std::mutex console_lock_;
    std::string console_user_;
};
