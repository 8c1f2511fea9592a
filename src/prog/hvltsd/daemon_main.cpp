#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <utility>

#include "bus_display_manager_client.h"
#include "daemon.h"
#include "daemon_signals.h"
#include "link_registry.h"
#include "netapi_global.h"
#include "options.h"
#include "sys/log.h"
#include "sys/nerror.h"
#include "sys/process.h"
#include "sys/sync.h"
#include "usb/usb_mount_manager.h"
#include "video_device_wiring.h"

namespace {

constexpr const char* kStartBanner = "Halvermoot Linux Terminal Server started 3.2.2-20021\n";
constexpr int kPidLockWaitMs = 10000;

void redirect_standard_streams() {
    if (!freopen("/dev/null", "w+", stdout)) return;
    if (!freopen("/dev/null", "w+", stderr)) return;
    if (!freopen("/dev/null", "r", stdin)) return;
}

// The start lock creates the PID file before anything is written into it; a
// start that ends before writing its id must not leave that empty file.
void drop_empty_pid_file(const char* path) {
    struct stat status {};
    if (lstat(path, &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0) unlink(path);
}

}  // namespace

int daemon_main(int argc, char** argv) {
    keep_argv(argv);
    DaemonOptions options = parse_daemon_options(argc, argv);
    if (options.help) return 0;
    log_open(kDaemonIdent, false, LOG_LEVEL_INFO);
    log_set_threshold(log_threshold_for(options));

    if (is_root(0) != 0) {
        fprintf(stderr, "Daemon must be run as root\n");
        HV_LOG(LOG_LEVEL_ERROR, "Daemon must be run as root");
        return 1;
    }

    // Held from the check until our id is in the file, so two starts at
    // once cannot both pass the check.
    PidFileLock start_lock(kPidFilePath, kPidLockWaitMs);
    if (start_lock.Contended()) {
        fprintf(stderr, "%s is already starting\n", argv[0]);
        HV_LOG(LOG_LEVEL_ERROR, "Daemon is already starting");
        return 1;
    }
    if (int running = read_other_running_pid("%s", kPidFilePath); running > 0) {
        fprintf(stderr, "%s is already running (PID %d)\n", argv[0], running);
        HV_LOG(LOG_LEVEL_ERROR, "Daemon is already running\n");
        return 1;
    }

    if (!options.foreground) {
        pid_t child = fork();
        if (child < 0) {
            fprintf(stderr, "%s: can't fork.\n", argv[0]);
            HV_LOG(LOG_LEVEL_ERROR, "Daemon can't fork");
            drop_empty_pid_file(kPidFilePath);
            return 1;
        }
        if (child > 0) _exit(0);
        setsid();
        set_process_title("Halvermoot Terminal Server");
    }
    write_pid_file("%s", kPidFilePath);
    start_lock.Release();

    std::set_terminate(on_unexpected);
    redirect_standard_streams();
    HV_LOG(LOG_LEVEL_INFO, "%s", kStartBanner);

    // Built once here and handed down; nothing below reaches for them on its own.
    UsbMountManager usb_mounts;
    LinkProcessRegistry link_processes;
    const auto display_manager = std::make_shared<BusDisplayManagerClient>();
    SessionEnvironment session_environment;
    session_environment.display_manager = display_manager;
    session_environment.create_video_device = network_video_device_factory();
    // The USB mounting has a lock of its own, never taken under a session's.
    session_environment.user_changed = [&usb_mounts](int station, const std::string& user, bool logged_in) {
        usb_mounts.UserChanged(station, user, logged_in);
    };

    // Sessions may start displays as soon as the request server runs.
    netapi_start(link_processes, std::move(session_environment));
    sleep_ms(1000);

    int status = 0;
    try {
        run(link_processes, *display_manager, usb_mounts);
    } catch (const NError& error) {
        HV_LOG(LOG_LEVEL_FAULT, "Fatal error: %d", error.Code());
        status = 1;  // a fatal error is a failure, not a normal end
    }

    netapi_stop();
    // A start that failed in run leaves no PID file naming a process that is gone.
    remove_pid_file(kPidFilePath);
    fclose(stdin);
    fclose(stdout);
    fclose(stderr);
    HV_LOG(LOG_LEVEL_INFO, "Finished");
    log_close();
    return status;
}
