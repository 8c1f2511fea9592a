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

DisplaySessions::DisplaySessions(ModuleRegistry& modules, std::function<void()> child_setup)
    : modules_(modules), child_setup_(std::move(child_setup)) {}

int DisplaySessions::Start(const char* device, const char* device_id, const char* session_id, const char* mode) {
    dm_module_ops* module = modules_.Find(mode);
    if (!module) return -1;
    int display = table_.Acquire(x_display_locked);
    if (display < 0) return -1;
    const pid_t parent = getpid();
    pid_t child = fork();
    if (child < 0) {
        table_.Release(display);
        return -1;
    }
    if (child == 0) {
        // A session that outlived hvdm (killed, crashed) would keep its X
        // server, and a new hvdm knows nothing of it. The parent may have
        // died before the request took effect: then it has changed already.
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(1);
        if (child_setup_) child_setup_();
        module->start(device, device_id, session_id, display);
        _exit(0);  // the daemon's state in this copy is not ours to tear down
    }
    sessions_.push_back({child, module, time(nullptr), display, display_id_of(display), false});
    syslog(LOG_INFO, "New session pid = %d", child);
    return display;
}

void DisplaySessions::Terminate(dm_session& session) {
    kill(session.pid, SIGTERM);
    session.stopping = true;
    syslog(LOG_INFO, "Session %d with pid %d has been stopped. The session time: %ds", session.display, session.pid,
           static_cast<int>(time(nullptr) - session.start_time));
}

void DisplaySessions::Stop(const std::string& display_id) {
    auto it = std::find_if(sessions_.begin(), sessions_.end(),
                           [&](const dm_session& s) { return !s.stopping && s.display_id == display_id; });
    if (it != sessions_.end()) Terminate(*it);
}

void DisplaySessions::ReapAll() {
    // One SIGCHLD may stand for several exits.
    for (pid_t pid; (pid = waitpid(-1, nullptr, WNOHANG)) > 0;) {
        auto it = std::find_if(sessions_.begin(), sessions_.end(), [&](const dm_session& s) { return s.pid == pid; });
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
