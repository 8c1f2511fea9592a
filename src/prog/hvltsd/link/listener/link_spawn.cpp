#include "link/listener/link_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "link/link_process.h"
#include "link/listener/handshake_limits.h"
#include "sys/log.h"
#include "sys/run_program.h"

namespace {

constexpr const char* kLinkProgramName = "hvltsd";
// "<- ip: 255.255.255.255" and more fits over the arguments.
const std::string kTitleRoom(32, ' ');

// Between fork and exec only async-signal-safe calls.
[[noreturn]] void exec_link_mode(const char* program, int socket, int report, char* const* argv) {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP) sigaction(signal, &default_action, nullptr);
    }
    // The report pipe moves out of the socket's way first (a new descriptor
    // only then: under a low descriptor limit the child may get no other).
    if (report == kLinkSocketFd) report = fcntl(report, F_DUPFD, kLinkReportFd + 1);
    if (socket == kLinkSocketFd) {
        fcntl(socket, F_SETFD, 0);
    } else if (dup2(socket, kLinkSocketFd) != kLinkSocketFd) {
        _exit(127);
    }
    if (report == kLinkReportFd) {
        fcntl(report, F_SETFD, 0);
    } else if (report < 0 || dup2(report, kLinkReportFd) != kLinkReportFd) {
        close(kLinkReportFd);
    }
    // Whatever a library of the daemon opened without close-on-exec.
    close_range(kLinkReportFd + 1, ~0U, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(program, argv);
    _exit(127);
}

}  // namespace

pid_t StartLinkProcess(int socket, int report, LinkProcessRegistry& registry) {
    // Looked for once: the link program does not move while the daemon runs.
    // The installed path is used even when nothing is there: exec then fails
    // in the child, which the reaper sees end.
    static const std::string program = program_beside_self(kLinkProgramFile, HV_INSTALLED_LINK_PROGRAM);
    std::string threshold = std::to_string(log_get_threshold());
    char* argv[] = {const_cast<char*>(kLinkProgramName), const_cast<char*>(kLinkModeArgument), threshold.data(),
                    const_cast<char*>(kTitleRoom.c_str()), nullptr};
    return registry.AddStarted([&]() -> pid_t {
        pid_t pid = fork();
        if (pid == 0) exec_link_mode(program.c_str(), socket, report, argv);
        return pid;
    });
}
