// Display sessions: one child process per display, each running a module's
// start routine, on display numbers 100 to 399.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "dm_modules.h"

class DisplayTable {
public:
    static constexpr int kSlots = 300;
    static constexpr int kFirstDisplay = 100;

    // The lowest free display number for which `taken` (if given) is false,
    // now marked used; -1 when there is none.
    int Acquire(const std::function<bool(int display)>& taken = {});
    void Release(int display);
    bool Used(int display) const;

private:
    std::array<bool, kSlots> used_{};
};

// How long a stopped display may take to end after SIGTERM before its
// processes are killed. Longer than the X server modules' own grace, so
// that their orderly stop comes first.
constexpr std::chrono::milliseconds kDmStopBound{8000};

struct dm_session {
    pid_t pid;
    dm_module_ops* module;
    time_t start_time;
    int display;
    std::string display_id;
    bool stopping;  // SIGTERM sent; the display stays taken until the process is reaped
    bool started;   // its module reported DisplayStarted
    bool killed;    // it outlasted its bound: SIGKILL went to its processes
    // While stopping: when SIGKILL goes to its processes.
    std::chrono::steady_clock::time_point kill_at;
};

class DisplaySessions {
public:
    // `child_setup` runs in each new session process before the module's
    // start routine: it drops what the process inherited from the daemon,
    // and leaves no signal blocked. `stop_bound`: see kDmStopBound.
    DisplaySessions(ModuleRegistry& modules, std::function<void()> child_setup,
                    std::chrono::milliseconds stop_bound = kDmStopBound);

    // The display number of the new session, or -1 (nothing started).
    int Start(const char* device, const char* device_id, const char* session_id, const char* mode);
    // SIGTERM to the session on that display; once the bound has passed
    // (KillOverdue), SIGKILL to its processes. A session still starting is
    // sent SIGTERM again when its start ends (Started), for a module that
    // does not listen while it starts. Unknown or already stopping: nothing.
    void Stop(const std::string& display_id);
    // The module of that display reported it started.
    void Started(const std::string& display_id);
    // SIGKILL to the processes of every stopped session past its bound.
    void KillOverdue();
    // Collects every ended child; each frees its session's display. What a
    // session process leaves running when it ends is killed.
    void ReapAll();
    // SIGTERM to every session process that was not stopped yet.
    void StopAll();
    // StopAll, then reaps until no session is left, killing those past
    // their bound; false when some are still there after twice the bound.
    bool EndAll();

    const std::vector<dm_session>& Sessions() const { return sessions_; }
    const DisplayTable& Table() const { return table_; }

private:
    void Terminate(dm_session& session);
    void Kill(dm_session& session);
    void Ended(const dm_session& session);

    ModuleRegistry& modules_;
    std::function<void()> child_setup_;
    const std::chrono::milliseconds stop_bound_;
    DisplayTable table_;
    std::vector<dm_session> sessions_;
};

std::string display_id_of(int display);

// True when the X lock file of the display ("/tmp/.X<N>-lock") names a
// process that exists: an X server left from an earlier hvdm holds it.
bool x_display_locked(int display);
