#include "dm_daemon.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dm_bus.h"
#include "dm_config.h"
#include "dm_modules.h"
#include "dm_paths.h"
#include "dm_sessions.h"
#include "dm_signals.h"
#include "sys/process.h"

namespace {

constexpr int kPidLockWaitMs = 10000;

// The process title is written over the argument strings, so the default
// module gets a copy made before that.
class ArgumentCopy {
public:
    ArgumentCopy(int argc, char** argv) : strings_(argv, argv + argc) {
        for (std::string& s : strings_) pointers_.push_back(s.data());
        pointers_.push_back(nullptr);
    }
    int Count() const { return static_cast<int>(strings_.size()); }
    char** Vector() { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

void send_output_to_log_file() {
    int fd = open(kDmLogFilePath, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return;
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
    close(fd);
}

// The start lock makes the PID file before our id is in it: a start that
// fails, and the orderly end, take it away again, so that it never stays
// empty or names a process that is gone. A background launcher leaves with
// _exit and so never runs this.
class PidFileCleanup {
public:
    ~PidFileCleanup() {
        struct stat info {};
        if (lstat(kDmPidFilePath, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0) {
            unlink(kDmPidFilePath);
        } else {
            remove_pid_file(kDmPidFilePath);
        }
    }
};

// In background mode the launcher returns only when the daemon serves (0)
// or has given up (1): its caller learns whether the start worked.
[[noreturn]] void wait_for_ready_daemon(int ready_fd) {
    char byte = 0;
    ssize_t got;
    while ((got = read(ready_fd, &byte, 1)) < 0 && errno == EINTR) {
    }
    _exit(got == 1 ? 0 : 1);
}

void make_working_directory() {
    if (mkdir(kDmWorkingDirectory, 0775) != 0 && errno != EEXIST) {
        syslog(LOG_ERR, "Unable create working directory %s", kDmWorkingDirectory);
    }
}

}  // namespace

int hvdm_main(int argc, char** argv) {
    bool foreground = argc > 1;
    if (geteuid() != 0) {
        fprintf(stderr, "Daemon must be run as root\n");
        return 1;
    }
    // Held from the check until our id is in the file, so that two starts at
    // once cannot both pass the check.
    PidFileLock start_lock(kDmPidFilePath, kPidLockWaitMs);
    if (int running = read_running_pid("%s", kDmPidFilePath); running > 0) {
        fprintf(stderr, "%s is already running (PID %d)\n", argv[0], running);
        return 1;
    }
    PidFileCleanup pid_file_cleanup;
    setlocale(LC_ALL, "");
    ArgumentCopy module_arguments(argc, argv);
    keep_argv(argv);
    openlog(kDmLogIdent, LOG_PID, LOG_LOCAL7);

    std::optional<std::string> module = read_dm_config({kDmLocalConfigPath, kDmConfigPath}, kDefaultDisplayManagerPath);
    if (!module) {
        syslog(LOG_ERR, "Invalid configuration file. ");
        return 1;
    }

    int ready[2] = {-1, -1};
    if (!foreground) {
        if (pipe2(ready, O_CLOEXEC) != 0) return 1;
        send_output_to_log_file();
        pid_t child = fork();
        if (child < 0) return 1;  // nothing runs: that is a failed start
        if (child > 0) {
            close(ready[1]);
            wait_for_ready_daemon(ready[0]);
        }
        close(ready[0]);
    }
    make_working_directory();
    setsid();
    set_process_title("%s", kDmProcessTitle);
    install_dm_signal_handlers();

    ModuleRegistry modules(kDmModuleDirectory, dm_event_handler);
    if (modules.Load(*module, module_arguments.Count(), module_arguments.Vector(), true) != 0) return 1;
    write_pid_file("%s", kDmPidFilePath);
    start_lock.Release();

    DisplayManagerService* service_in_child = nullptr;
    DisplaySessions sessions(modules, [&service_in_child] {
        reset_dm_signal_handlers();
        if (service_in_child) service_in_child->ReleaseInChild();
    });
    DisplayManagerService service(sessions);
    service_in_child = &service;
    if (!service.Setup()) {
        closelog();
        return 1;  // no bus service: report the start as failed
    }
    if (ready[1] >= 0) {
        ssize_t ignored = write(ready[1], "1", 1);
        (void)ignored;
        close(ready[1]);
    }
    service.Run([&sessions] {
        if (take_terminate_request()) return false;
        if (take_child_exited()) sessions.ReapAll();
        sessions.KillOverdue();
        return true;
    });
    // Each display ends before the daemon does: one left behind would hold
    // its number and its X server with nobody to stop it.
    if (!sessions.EndAll()) syslog(LOG_ERR, "Some display sessions did not end");
    closelog();
    return 0;
}
