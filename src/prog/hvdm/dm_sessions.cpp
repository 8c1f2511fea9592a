#include "dm_sessions.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "dm_processes.h"

int DisplayTable::Acquire(const std::function<bool(int display)>& taken) {
    for (int slot = 0; slot < kSlots; ++slot) {
        if (!used_[slot] && !(taken && taken(kFirstDisplay + slot))) {
            used_[slot] = true;
            return kFirstDisplay + slot;
        }
    }
    return -1;
}

void DisplayTable::Release(int display) {
    int slot = display - kFirstDisplay;
    if (slot >= 0 && slot < kSlots) used_[slot] = false;
}

bool DisplayTable::Used(int display) const {
    int slot = display - kFirstDisplay;
    return slot >= 0 && slot < kSlots && used_[slot];
}

std::string display_id_of(int display) { return ":" + std::to_string(display); }

bool x_display_locked(int display) {
    const std::string path = "/tmp/.X" + std::to_string(display) + "-lock";
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    char text[16] = {};
    ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0) return false;
    long pid = strtol(text, nullptr, 10);
    return pid > 0 && pid <= INT_MAX && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

namespace {

long seconds_since(time_t start) { return static_cast<long>(time(nullptr) - start); }

// SIGKILL to every process group of the display whose session process is
// `leader`, never to the daemon's own (a session process that has not yet
// made its session is still in it), and to `leader`. The number of groups.
size_t kill_display_processes(pid_t leader) {
    const pid_t own_group = getpgrp();
    size_t groups = 0;
    for (pid_t group : display_process_groups(read_process_table(), leader)) {
        if (group != own_group && kill(-group, SIGKILL) == 0) ++groups;
    }
    kill(leader, SIGKILL);
    return groups;
}

// The processes still running in the session of `leader`, which has ended
// but is not yet collected: until then its number names no other session.
size_t count_left_in_session(pid_t leader) {
    size_t left = 0;
    for (const ProcessEntry& e : read_process_table()) left += e.session == leader && e.pid != leader && !e.ended;
    return left;
}

}  // namespace

DisplaySessions::DisplaySessions(ModuleRegistry& modules, std::function<void()> child_setup,
                                 std::chrono::milliseconds stop_bound)
    : modules_(modules), child_setup_(std::move(child_setup)), stop_bound_(stop_bound) {}

int DisplaySessions::Start(const char* device, const char* device_id, const char* session_id, const char* mode) {
    dm_module_ops* module = modules_.Find(mode);
    if (!module) return -1;
    int display = table_.Acquire(x_display_locked);
    if (display < 0) return -1;
    const pid_t parent = getpid();
    // Until the session process has its own dispositions, a SIGTERM would run
    // the daemon's handler there and be lost: it waits, blocked, and ends the
    // process as soon as the dispositions are the default ones.
    sigset_t held, previous;
    sigemptyset(&held);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGCHLD);
    sigprocmask(SIG_BLOCK, &held, &previous);
    pid_t child = fork();
    if (child == 0) {
        // Everything the module starts stays in this session, wherever it
        // puts it, so that the display's processes can all be found.
        setsid();
        // A session that outlived hvdm (killed, crashed) would keep its X
        // server, and a new hvdm knows nothing of it. The parent may have
        // died before the request took effect: then it has changed already.
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(1);
        if (child_setup_) {
            child_setup_();
        } else {
            sigprocmask(SIG_SETMASK, &previous, nullptr);
        }
        module->start(device, device_id, session_id, display);
        _exit(0);  // the daemon's state in this copy is not ours to tear down
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (child < 0) {
        table_.Release(display);
        return -1;
    }
    sessions_.push_back({child, module, time(nullptr), display, display_id_of(display), false, false, false, {}});
    syslog(LOG_INFO, "New session pid = %d", child);
    return display;
}

void DisplaySessions::Terminate(dm_session& session) {
    kill(session.pid, SIGTERM);
    session.stopping = true;
    session.kill_at = std::chrono::steady_clock::now() + stop_bound_;
}

void DisplaySessions::Stop(const std::string& display_id) {
    auto it = std::find_if(sessions_.begin(), sessions_.end(),
                           [&](const dm_session& s) { return !s.stopping && s.display_id == display_id; });
    if (it == sessions_.end()) return;
    if (!it->started) {
        syslog(LOG_INFO, "Stopping display %s (pid %d) while it starts: SIGTERM now and again when its start ends",
               it->display_id.c_str(), it->pid);
    }
    Terminate(*it);
}

void DisplaySessions::Started(const std::string& display_id) {
    auto it = std::find_if(sessions_.begin(), sessions_.end(),
                           [&](const dm_session& s) { return !s.started && s.display_id == display_id; });
    if (it == sessions_.end()) return;
    it->started = true;
    if (!it->stopping || it->killed) return;
    // The SIGTERM sent while it started may have gone unheard.
    kill(it->pid, SIGTERM);
    it->kill_at = std::max(it->kill_at, std::chrono::steady_clock::now() + stop_bound_);
    syslog(LOG_INFO, "Display %s (pid %d) started after its stop: SIGTERM again", display_id.c_str(), it->pid);
}

void DisplaySessions::Kill(dm_session& session) {
    const size_t groups = kill_display_processes(session.pid);
    session.killed = true;
    syslog(LOG_WARNING, "Display %s (pid %d) did not end within %llds of SIGTERM: SIGKILL to its %zu process groups",
           session.display_id.c_str(), session.pid,
           static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(stop_bound_).count()), groups);
}

void DisplaySessions::KillOverdue() {
    const auto now = std::chrono::steady_clock::now();
    for (dm_session& session : sessions_) {
        if (session.stopping && !session.killed && now >= session.kill_at) Kill(session);
    }
}

void DisplaySessions::Ended(const dm_session& session) {
    const char* how = session.killed ? "has been killed" : session.stopping ? "has been stopped" : "has ended";
    syslog(LOG_INFO, "Session %d with pid %d %s. The session time: %lds", session.display, session.pid, how,
           seconds_since(session.start_time));
    // A module's helper, or an X server it did not wait for, ends with it.
    if (const size_t left = count_left_in_session(session.pid)) {
        kill_display_processes(session.pid);
        syslog(LOG_WARNING, "Session %d with pid %d left %zu of its processes running: SIGKILL", session.display,
               session.pid, left);
    }
}

void DisplaySessions::ReapAll() {
    // One SIGCHLD may stand for several exits.
    for (;;) {
        siginfo_t info{};
        // Looked at before it is collected, so that its leftovers are known by its number.
        if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
            if (errno == EINTR) continue;
            break;
        }
        const pid_t pid = info.si_pid;
        if (pid <= 0) break;
        auto it = std::find_if(sessions_.begin(), sessions_.end(), [&](const dm_session& s) { return s.pid == pid; });
        if (it != sessions_.end()) Ended(*it);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        if (it == sessions_.end()) continue;
        // Only now is the old X server gone, so only now may the number be reused.
        table_.Release(it->display);
        sessions_.erase(it);
    }
}

void DisplaySessions::StopAll() {
    for (dm_session& session : sessions_) {
        if (!session.stopping) Terminate(session);
    }
}

bool DisplaySessions::EndAll() {
    StopAll();
    const auto give_up = std::chrono::steady_clock::now() + 2 * stop_bound_;
    constexpr useconds_t kPollUs = 20000;
    for (;;) {
        ReapAll();
        if (sessions_.empty()) return true;
        if (std::chrono::steady_clock::now() >= give_up) return false;
        KillOverdue();
        usleep(kPollUs);  // a SIGCHLD cuts it short
    }
}
