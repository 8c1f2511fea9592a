/*
 * Keeps the list of sessions, hands out their numbers and tells a sink and a bus target what
 * changed. Code that touches the list holds a ListGuard, which may nest; events raised meanwhile
 * wait in a queue, and Deliver runs on a thread only once it has let the list lock go. Adding
 * reserves a number, builds the session without the lock, takes the lock again to stop the
 * station's older session and list the new one, then creates its devices. Stopping takes a network
 * session off the list and frees its number, while other types stay listed. The queue, the targets
 * and the console user have mutexes of their own.
 */
#include "session/sessions.h"

#include <algorithm>
#include <cstring>

#include "config/autologin.h"
#include "records/record_bytes.h"
#include "sys/log.h"
#include "sys/nerror.h"

Sessions::ListGuard::ListGuard(Sessions& list) : list_(list) {
    list_.lock_.lock();
    // Only the outermost guard records the thread. With two nested guards depth_ goes 0, 1, 2, and
    // the holder stays set until it is back at 0.
    if (list_.depth_++ == 0) list_.holder_.store(std::this_thread::get_id());
}

Sessions::ListGuard::~ListGuard() {
    // The holder is cleared while the mutex is still held. After the unlock another thread may
    // have stored its own id, and this line would wipe it.
    if (--list_.depth_ == 0) list_.holder_.store(std::thread::id());
    list_.lock_.unlock();
    // The outermost release hands what was raised under the lock on.
    if (!list_.HoldsListLock()) list_.Deliver();
}

Sessions::Sessions(SessionEnvironment environment) : env_(std::move(environment)) {}

Sessions::~Sessions() { DropAll(); }

// The list is emptied and the events are queued under the lock. They are delivered when the
// guard's block ends, before the references are dropped. Listeners hear a removal for each session
// but no stop event from here.
void Sessions::DropAll() {
    std::vector<SessionHolder> sessions;
    {
        ListGuard guard(*this);
        sessions.swap(list_);
        std::fill(std::begin(number_used_), std::end(number_used_), false);
        for (SessionHolder& session : sessions) {
            if (session->DeviceType() == DEVICE_TYPE_NETWORK)
                autologin_remove_runtime(session->SessionName().c_str(), env_.autologin);
            RaiseRemoved(session->StationId());
        }
    }
    // Outside the lock: a session's last reference may stop it.
    sessions.clear();
}

// Needs no lock: a thread's id is stored by that thread alone, so whatever other threads do
// meanwhile, the answer for the caller stays right.
bool Sessions::HoldsListLock() const { return holder_.load() == std::this_thread::get_id(); }

size_t Sessions::Count() {
    ListGuard guard(*this);
    return list_.size();
}

// The caller must hold the list lock. The lowest free slot wins, and slot i stands for number i +
// kSessionNumberFirst: with numbers from 1, slots 0 and 1 taken and slot 2 free, the result is 3.
std::optional<uint32_t> Sessions::TakeNumber() {
    for (uint32_t i = 0; i < kSessionNumberLast; ++i) {
        if (!number_used_[i]) {
            number_used_[i] = true;
            return i + kSessionNumberFirst;
        }
    }
    return std::nullopt;
}

int32_t Sessions::AddSession(DeviceRecord& record) {
    if (record.station_id == 0) {
        HV_LOG(LOG_LEVEL_ERROR, "A session for station id 0 is refused");
        return -1;
    }
    // The number is reserved in a first locked step and the session listed in a second one. The
    // reservation keeps other threads from taking the same number while the constructor runs
    // without the lock.
    std::optional<uint32_t> number;
    {
        ListGuard guard(*this);
        number = TakeNumber();
        // A full list still takes a device back that replaces its own
        // session: the old one goes first and frees its number.
        SessionHolder old;
        if (!number && FindByStation(record.station_id, old)) {
            StopSessionLocked(old.Get());
            number = TakeNumber();
        }
    }
    if (!number) {
        HV_LOG(LOG_LEVEL_ERROR, "No free session number for station %u", static_cast<unsigned>(+record.station_id));
        return -1;
    }
    // Written to the caller's record before construction, because the session is built from this
    // record.
    record.session_number = *number;

    // Construction may wait for an older device's answer: not under the lock.
    SessionHolder session;
    try {
        session.Assign(new Session(record, this, env_));
    } catch (...) {
        // No list entry owns the number yet, so no stop would free it. Without this each failed
        // construction would use up one number for good.
        ListGuard guard(*this);
        number_used_[*number - kSessionNumberFirst] = false;
        throw;
    }

    {
        ListGuard guard(*this);
        SessionHolder old;
        // Runs even if a number was free at once: the older session of the station must leave
        // before the new one is listed, or FindByStation would return the older one, which stands
        // first.
        if (FindByStation(session->StationId(), old)) StopSessionLocked(old.Get());
        // Under the lock with the replacement, so that no other link of the
        // station comes between: the run-time file is this link's decision.
        if (session->DeviceType() == DEVICE_TYPE_NETWORK)
            autologin_install_runtime(session->SessionName().c_str(), static_cast<int>(+record.link_pid),
                                      env_.autologin);
        list_.push_back(session);
        Raise(NETAPI_EVENT_SESSION_ADDED, session.Get(), 0);
    }
    // A network session without its video device is refused: it must not
    // stay listed (PCI and USB sessions make none and stay by design).
    try {
        // The session is already listed and its added event queued, so clients of a refused
        // network session hear it added, then stopped and removed. The lock is not held here, and
        // the result goes to the caller even after such a stop.
        const int32_t result = session->CreateDevices();
        if (result != 0 && session->DeviceType() == DEVICE_TYPE_NETWORK) StopSession(session.Get());
        return result;
    } catch (...) {
        StopSession(session.Get());
        throw;
    }
}

bool Sessions::Find(uint32_t kind, uint32_t key, SessionHolder& out) {
    ListGuard guard(*this);
    return FindLocked(kind, key, out);
}

bool Sessions::FindLocked(uint32_t kind, uint32_t key, SessionHolder& out) {
    switch (kind) {
    case SESSION_KEY_STATION: return FindByStation(key, out);
    // The cast brings negative display numbers back: key 4294967294 searches for display -2.
    case SESSION_KEY_DISPLAY: return FindByDisplay(static_cast<int32_t>(key), out);
    case SESSION_KEY_PROCESS: return FindByPid(static_cast<pid_t>(key), out);
    default: return false;
    }
}

template <class Match>
bool Sessions::FindFirst(Match match, SessionHolder& out) {
    // The guard nests, so callers may hold the lock already. The match is assigned to `out` before
    // the lock goes, so no other thread can erase the entry in between. Without a match `out` is
    // left untouched.
    ListGuard guard(*this);
    for (SessionHolder& session : list_) {
        if (match(*session)) {
            out.Assign(session.Get());
            return true;
        }
    }
    return false;
}

bool Sessions::FindByStation(uint32_t station_id, SessionHolder& out) {
    return FindFirst([station_id](Session& session) { return session.StationId() == station_id; }, out);
}

bool Sessions::FindByDisplay(int32_t display, SessionHolder& out) {
    return FindFirst([display](Session& session) { return session.DisplayNumber() == display; }, out);
}

bool Sessions::FindByPid(pid_t pid, SessionHolder& out) {
    // Sessions without a link process hold 0, which names no process.
    if (pid <= 0) return false;
    return FindFirst([pid](Session& session) { return session.LinkLookupPid() == pid; }, out);
}

int32_t Sessions::StartSession(uint32_t kind, uint32_t key) {
    // Held through the whole start, so no other thread can take the session off the list
    // meanwhile. Events the session raises from this thread wait in the queue until the guard
    // ends.
    ListGuard guard(*this);
    SessionHolder session;
    if (!FindLocked(kind, key, session)) return -1;
    int32_t result = -1;
    // An NError becomes the return value, so callers get its code instead of an exception. Other
    // exceptions pass through, and the guard still releases the lock.
    try {
        result = session->Start();
    } catch (const NError& error) {
        HV_LOG(LOG_LEVEL_ERROR, "Session %s not started (0x%X)", session->SessionName().c_str(),
               static_cast<unsigned>(error.Code()));
        result = error.Code();
    }
    Raise(NETAPI_EVENT_SESSION_STARTED, session.Get(), 0);
    return result;
}

bool Sessions::StopSession(Session* session) {
    const bool result = StopSessionLocked(session);
    // Session::Stop runs before the inner guard exists and may raise events through NotifyEvent.
    // If the caller holds the list lock, delivery is left to that caller's outermost guard.
    if (!HoldsListLock()) Deliver();
    return result;
}

bool Sessions::StopSessionLocked(Session* session) {
    if (!session) return false;
    // Stopped before this function takes the lock itself, so a slow stop does not block the list
    // unless the caller already holds it, as AddSession does.
    session->Stop();

    ListGuard guard(*this);
    // A stop that races another (the link's own request and the reap of the
    // link, or a replacement) finds the entry gone: the number may already
    // be someone else's, and a 263 now would reach clients after the
    // replacement's 256 and read as the new session's stop.
    const auto entry = std::find_if(list_.begin(), list_.end(),
                                    [session](const SessionHolder& held) { return held.Get() == session; });
    if (entry == list_.end()) return true;
    // Raised before the number and devices are given up, since the event copies the session's
    // record at this moment.
    Raise(NETAPI_EVENT_SESSION_STOPPED, session, 0);
    if (session->DeviceType() != DEVICE_TYPE_NETWORK) return true;
    // Holds a reference across the erase, because the lines below still use the session and the
    // list may have held the last one.
    SessionHolder removed = *entry;
    list_.erase(entry);
    autologin_remove_runtime(session->SessionName().c_str(), env_.autologin);
    removed->ReleaseDevices();
    const uint32_t number = session->SessionNumber();
    // The range check protects the array index: number 1 frees slot 0, while 0 would wrap around
    // to a huge index.
    if (number >= kSessionNumberFirst && number <= kSessionNumberLast)
        number_used_[number - kSessionNumberFirst] = false;
    RaiseRemoved(session->StationId());
    return true;
}

bool Sessions::RemoveSession(uint32_t kind, uint32_t key) {
    SessionHolder session;
    // The holder keeps the session alive during the stop, which runs after Find has released the
    // lock.
    return Find(kind, key, session) && RemoveSession(session.Get());
}

bool Sessions::RemoveSession(Session* session) {
    if (!session) return false;
    if (session->State() == SESSION_SUSPENDED) return true;
    return StopSession(session);
}

void Sessions::Disconnect(Session* session) {
    if (session && session->DeviceType() == DEVICE_TYPE_NETWORK) session->Terminate();
}

bool Sessions::SetDisplay(uint32_t station_id, int32_t display, pid_t link) {
    // Under the lock, so that no replacement comes between the check and the change.
    ListGuard guard(*this);
    SessionHolder session;
    if (!FindByStation(station_id, session)) return false;
    const pid_t owner = session->LinkLookupPid();
    // Both ids must be known for a refusal. Link 500 reporting on a session owned by 620 gets
    // false; link 0, or an owner of 0, skips the check.
    if (link > 0 && owner > 0 && owner != link) return false;
    session->SetDisplayNumber(display);
    return true;
}

int32_t Sessions::GetSessionRecords(uint32_t flags, std::span<uint8_t> buffer, uint32_t& length) {
    ListGuard guard(*this);
    const size_t count = list_.size();
    const uint32_t capacity = static_cast<uint32_t>(std::min<size_t>(buffer.size(), UINT32_MAX));
    // The copies below do no bounds checks of their own; this result must rule out a buffer too
    // small for the header and `count` records. The lock keeps the count true until the last
    // record is written. On failure `length` keeps its old value.
    if (const int32_t result = session_list_result(flags, capacity, count); result != kSessionListSuccess)
        return result;
    const auto header = record_bytes(make_session_list_header(static_cast<uint16_t>(count)));
    std::memcpy(buffer.data(), header.data(), header.size());
    size_t offset = header.size();
    for (SessionHolder& session : list_) {
        SessionRecord record{};
        session->FillRecord(record);
        const auto bytes = record_bytes(record);
        std::memcpy(buffer.data() + offset, bytes.data(), bytes.size());
        offset += bytes.size();
    }
    length = static_cast<uint32_t>(offset);
    return kSessionListSuccess;
}

int32_t Sessions::GetSessionInfo(int32_t display, SessionInfoRecord* record) {
    if (!record) return -1;
    SessionHolder session;
    if (!FindByDisplay(display, session)) return -1;
    char node_path[sizeof(SessionInfoRecord::node_path)] = {};
    const std::string path = session->DeviceNodePath();
    // One byte less than the array is copied, so a long path is cut and the zero at the end stays.
    std::memcpy(node_path, path.data(), std::min(path.size(), sizeof node_path - 1));
    *record = make_session_info_record(session->DeviceType(), session->StationId(), node_path);
    return 0;
}

int32_t Sessions::GetSessionProgram(int32_t display, SessionProgramRecord* record) {
    if (!record) return -1;
    SessionHolder session;
    if (!FindByDisplay(display, session)) return -1;
    // Cleared before the program is known, so a session without one returns -1 with a zeroed
    // record. An unknown display returns earlier and leaves the record alone.
    std::memset(record, 0, sizeof *record);
    std::string program, folder;
    session->GetAutostart(program, folder);
    if (program.empty()) return -1;
    *record = make_session_program_record(session->DeviceType(), session->StationId(), program, folder);
    return 0;
}

int32_t Sessions::SetSessionProgram(uint32_t station_id, const char* text, size_t length) {
    if (!text || length == 0) return -1;
    SessionHolder session;
    if (!FindByStation(station_id, session)) return -1;
    session->SetProgram(std::string_view(text, length));
    return 0;
}

int32_t Sessions::SetResolution(uint32_t kind, uint32_t key, int index) {
    HV_LOG(LOG_LEVEL_INFO, "Setting new screen resolution (%d) for session %d", index, static_cast<int>(key));
    SessionHolder session;
    if (!Find(kind, key, session)) return -1;
    // The list lock is already free here, so a slow card does not hold up other list users.
    return session->SetCardResolution(index);
}

int32_t Sessions::GetCurrentResolution(uint32_t kind, uint32_t key, int& index) {
    SessionHolder session;
    if (!Find(kind, key, session)) return -1;
    return session->ReadStationInfo(&index);
}

size_t Sessions::CollectByType(uint32_t device_type, std::vector<SessionHolder>& out) {
    ListGuard guard(*this);
    for (SessionHolder& session : list_) {
        if (session->DeviceType() == device_type) out.push_back(session);
    }
    // Counts what `out` held before as well: two entries on entry and three matches give 5.
    return out.size();
}

void Sessions::GetSessionListText(uint32_t state, const std::string& user, std::vector<std::string>& out) {
    // Both names are cut to 32 characters, so longer ones match when their first 32 agree.
    const std::string wanted = user.substr(0, 32);
    ListGuard guard(*this);
    for (SessionHolder& session : list_) {
        if (session->UserName().substr(0, 32) == wanted && session->State() == state)
            out.push_back(std::to_string(session->StationId()));
    }
}

void Sessions::NotifyEvent(uint32_t event, Session* session, uint32_t value) {
    // Queued first, then delivered only if this thread is outside the lock. Sessions call this
    // from inside Start or Stop, where the list may be locked.
    Raise(event, session, value);
    if (!HoldsListLock()) Deliver();
}

void Sessions::Raise(uint32_t event, Session* session, uint32_t value) {
    PendingEvent pending{event, 0, value, std::nullopt, true};
    if (session) {
        // The record as it is now: later changes get their own events.
        SessionRecord record{};
        session->FillRecord(record);
        pending.station_id = session->StationId();
        pending.record = record;
    }
    std::lock_guard guard(queue_lock_);
    queue_.push_back(std::move(pending));
}

void Sessions::RaiseRemoved(uint32_t station_id) {
    std::lock_guard guard(queue_lock_);
    // Carries the station id alone, since the session may be gone by delivery, and gives no bus
    // signal.
    queue_.push_back({NETAPI_EVENT_SESSION_REMOVED, station_id, 0, std::nullopt, false});
}

void Sessions::Deliver() {
    std::unique_lock guard(queue_lock_);
    // One thread delivers at a time, so clients hear events in the order
    // they were raised; the others leave theirs in the queue for it.
    if (delivering_) return;
    delivering_ = true;
    while (!queue_.empty()) {
        PendingEvent event = std::move(queue_.front());
        queue_.pop_front();
        // Unlocked during the call so that others, and the sink itself, can raise events. A nested
        // Deliver finds delivering_ set and returns; its event is picked up by this loop.
        guard.unlock();
        try {
            DeliverOne(event);
        } catch (const std::exception& error) {
            HV_LOG(LOG_LEVEL_ERROR, "Session event %u not delivered: %s", event.event, error.what());
        } catch (...) {
            HV_LOG(LOG_LEVEL_ERROR, "Session event %u not delivered", event.event);
        }
        guard.lock();
    }
    // Cleared under the same lock that saw the queue empty, so an event queued by another thread
    // is either taken by the loop or finds the flag down.
    delivering_ = false;
}

void Sessions::DeliverOne(const PendingEvent& event) {
    // Held during the calls, so SetNotificationSink returns only after a running delivery has
    // ended and the old sink can go. The mutex is not recursive: a target must not set targets
    // from inside its call.
    std::lock_guard guard(target_lock_);
    if (sink_ && event.event != kSessionEventUserChanged) {
        // Events raised without a session have no record and skip the sink, except removals. A
        // user change goes to the bus alone.
        if (event.record || event.event == NETAPI_EVENT_SESSION_REMOVED)
            sink_->SessionEvent(event.event, event.station_id, event.value, event.record ? &*event.record : nullptr);
    }
    if (bus_target_ && event.bus_signal) bus_target_->EmitNotify();
}

void Sessions::SetConsoleUser(const std::string& user) {
    std::lock_guard guard(console_lock_);
    console_user_ = user.substr(0, 31);
}

std::string Sessions::GetConsoleUser() {
    std::lock_guard guard(console_lock_);
    return console_user_;
}

void Sessions::SetNotificationSink(ISessionEventSink* sink) {
    std::lock_guard guard(target_lock_);
    sink_ = sink;
}

void Sessions::SetStationNotifyTarget(std::shared_ptr<IStationNotifyTarget> target) {
    std::lock_guard guard(target_lock_);
    bus_target_ = std::move(target);
}
