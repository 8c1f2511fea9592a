#include "supervisor.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "display_watch.h"
#include "station_files.h"

extern char** environ;

namespace hvpa {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kNotifyName = "notify";

// SIGTERM, SIGHUP and SIGINT end the session's sound; SIGCHLD tells that the
// server ended. All are read from a descriptor in the one loop.
class Signals {
public:
    Signals() {
        sigemptyset(&set_);
        for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGCHLD}) sigaddset(&set_, sig);
        sigprocmask(SIG_BLOCK, &set_, nullptr);
        fd_ = signalfd(-1, &set_, SFD_CLOEXEC | SFD_NONBLOCK);
    }
    ~Signals() {
        if (fd_ >= 0) close(fd_);
    }
    int Descriptor() const { return fd_; }
    // The next signal that came, or 0.
    int Next() const {
        signalfd_siginfo info{};
        return read(fd_, &info, sizeof info) == sizeof info ? static_cast<int>(info.ssi_signo) : 0;
    }

private:
    sigset_t set_{};
    int fd_ = -1;
};

// The datagram socket on which the server says it has loaded its modules
// (the service-manager notification protocol, "NOTIFY_SOCKET").
class ReadyNotice {
public:
    explicit ReadyNotice(const PrivateFolder& folder) : path_(folder.Path() + "/" + kNotifyName) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path_.size() >= sizeof address.sun_path) return;
        memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) Close();
    }
    ~ReadyNotice() { Close(); }
    int Descriptor() const { return fd_; }
    const std::string& Path() const { return path_; }
    bool Ready() const {
        char datagram[4096];
        for (ssize_t n; (n = recv(fd_, datagram, sizeof datagram, 0)) >= 0;) {
            if (NotifiesReady(std::string_view(datagram, static_cast<size_t>(n)))) return true;
        }
        return false;
    }
    // Later notices (the server's stop) then fail at once instead of filling
    // a socket nobody reads.
    void Close() {
        if (fd_ < 0) return;
        close(fd_);
        unlink(path_.c_str());
        fd_ = -1;
    }

private:
    std::string path_;
    int fd_ = -1;
};

class SoundServer {
public:
    ~SoundServer() { Stop(std::chrono::milliseconds(10000)); }

    bool Start(const std::vector<std::string>& arguments, const std::string& notify_path) {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry) {
            if (strncmp(*entry, "NOTIFY_SOCKET=", 14) != 0) environment.emplace_back(*entry);
        }
        environment.push_back("NOTIFY_SOCKET=" + notify_path);
        std::vector<char*> argv, envp;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            // A supervisor killed outright takes its server with it.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(1);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        return pid_ > 0;
    }

    pid_t Pid() const { return pid_; }

    // Whether the server has ended (reaped here).
    bool Ended() {
        if (pid_ <= 0) return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
        pid_ = -1;
        status_ = status;
        return true;
    }

    int Status() const { return status_; }

    // SIGTERM, and SIGKILL once `limit` has passed.
    void Stop(std::chrono::milliseconds limit) {
        if (Ended()) return;
        kill(pid_, SIGTERM);
        const auto deadline = Clock::now() + limit;
        while (!Ended() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (Ended()) return;
        syslog(LOG_ERR, "The sound server did not end on SIGTERM: killed");
        kill(pid_, SIGKILL);
        while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int status_ = 0;
};

// A user's service manager (systemd --user) holds the clients' socket for a
// sound server of its own and would start that one on the first client, so
// ours could not take the socket: both units are stopped for this session.
// Without a manager the call fails at once, which is fine.
void stop_managed_sound_server(std::chrono::milliseconds limit) {
    static const char* const kSystemctl = "/usr/bin/systemctl";
    if (access(kSystemctl, X_OK) != 0) return;
    const char* const argv[] = {kSystemctl,           "--user", "--quiet", "stop", "pulseaudio.socket",
                                "pulseaudio.service", nullptr};
    const pid_t child = fork();
    if (child == 0) {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(null, fd);
        execv(kSystemctl, const_cast<char* const*>(argv));
        _exit(127);
    }
    if (child < 0) return;
    const auto deadline = Clock::now() + limit;
    while (waitpid(child, nullptr, WNOHANG) == 0) {
        if (Clock::now() >= deadline) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string describe_status(int status) {
    if (WIFEXITED(status)) return "status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "unknown end";
}

enum class Wait { kReady, kServerEnded, kStopAsked, kTimedOut };

// Waits until `notice` says ready, the server ends or the session ends (a
// signal, the display's end). Without a notice and a deadline it waits for
// the ends only.
Wait wait_for(const Signals& signals, SoundServer& server, DisplayWatch* display, ReadyNotice* notice,
              std::optional<Clock::time_point> deadline) {
    for (;;) {
        pollfd waits[3] = {{signals.Descriptor(), POLLIN, 0},
                           {notice ? notice->Descriptor() : -1, POLLIN, 0},
                           {display ? display->Descriptor() : -1, POLLIN, 0}};
        int timeout = -1;
        if (deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
            if (left.count() <= 0) return Wait::kTimedOut;
            timeout = static_cast<int>(left.count());
        }
        if (poll(waits, 3, timeout) < 0 && errno != EINTR) return Wait::kStopAsked;
        for (int sig; (sig = signals.Next()) != 0;) {
            if (sig != SIGCHLD) {
                syslog(LOG_INFO, "Signal %d: the session's sound ends", sig);
                return Wait::kStopAsked;
            }
        }
        if (server.Ended()) return Wait::kServerEnded;
        if (notice && (waits[1].revents & POLLIN) && notice->Ready()) return Wait::kReady;
        if (display && (waits[2].revents & (POLLIN | POLLHUP | POLLERR)) && display->Closed()) {
            syslog(LOG_INFO, "The display closed: the session's sound ends");
            return Wait::kStopAsked;
        }
    }
}

// The station's paths made for this session; removed in reverse order, the
// control file first, so the link never sees it without its source.
class StationFiles {
public:
    ~StationFiles() {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) RemoveIfSame(it->first, it->second);
    }
    void Add(const std::string& path, const FileId& id) { made_.emplace_back(path, id); }

private:
    std::vector<std::pair<std::string, FileId>> made_;
};

}  // namespace

int RunTerminalSound(const TerminalSound& sound, const SupervisorSettings& settings) {
    umask(077);
    Signals signals;
    if (signals.Descriptor() < 0) {
        syslog(LOG_ERR, "Cannot watch signals: %s", strerror(errno));
        return 1;
    }
    DisplayWatch display(settings.display);
    if (display.Closed()) {
        syslog(LOG_ERR, "Cannot reach the display %s: no sound server started", settings.display.c_str());
        return 1;
    }
    // Destroyed in reverse: the server ends before its files go.
    PrivateFolder folder(settings.folder_parent);
    StationFiles station_files;
    ReadyNotice notice(folder);
    if (notice.Descriptor() < 0) {
        syslog(LOG_ERR, "Cannot make the sound server's notice socket: %s", strerror(errno));
        return 1;
    }
    stop_managed_sound_server(settings.stop_limit);
    SoundServer server;
    if (!server.Start(PulseaudioArguments(sound, folder.Path()), notice.Path())) {
        syslog(LOG_ERR, "Cannot start the sound server: %s", strerror(errno));
        return 1;
    }
    syslog(LOG_INFO, "Started the sound server %d with sink %s and source %s", static_cast<int>(server.Pid()),
           sound.sink_name.c_str(), sound.source_name.c_str());

    switch (wait_for(signals, server, &display, &notice, Clock::now() + settings.start_limit)) {
    case Wait::kReady: break;
    case Wait::kStopAsked: server.Stop(settings.stop_limit); return 0;
    case Wait::kServerEnded:
        syslog(LOG_ERR, "The sound server did not start (%s)", describe_status(server.Status()).c_str());
        return 1;
    case Wait::kTimedOut:
        syslog(LOG_ERR, "The sound server was not ready in time: stopped");
        server.Stop(settings.stop_limit);
        return 1;
    }
    notice.Close();

    if (const auto sink = PublishFile(folder, kPrivateSink, sound.sink_path)) {
        station_files.Add(sound.sink_path, *sink);
        syslog(LOG_INFO, "Sink %s plays to %s", sound.sink_name.c_str(), sound.sink_path.c_str());
    }
    if (const auto source = PublishFile(folder, kPrivateSource, sound.source_path)) {
        station_files.Add(sound.source_path, *source);
        if (const auto control = CreateControlFile(sound.control_path)) station_files.Add(sound.control_path, *control);
        syslog(LOG_INFO, "Source %s records from %s", sound.source_name.c_str(), sound.source_path.c_str());
    }

    const Wait end = wait_for(signals, server, &display, nullptr, std::nullopt);
    if (end == Wait::kServerEnded) {
        syslog(LOG_ERR, "The sound server ended on its own (%s)", describe_status(server.Status()).c_str());
        return 1;
    }
    server.Stop(settings.stop_limit);
    return 0;
}

}  // namespace hvpa
