// A display module for tests. It records every call as one line in
// "/var/run/HalvermootDM/dm_test.calls", reports the display as started at
// once and as stopped when SIGTERM arrives. Devices that change this:
//   "exit"      the session ends by itself right after it started;
//   "linger"    it takes a second to end after SIGTERM, as a slow X server would;
//   "slow"      its start lasts until the file dm_test.release appears, and
//               until then it does not listen for SIGTERM (it is lost);
//   "stubborn"  it never takes SIGTERM, nor does its server.
// "slow" and "stubborn" displays, and every display while the file
// dm_test.servers exists, run a stand-in X server: a process
// "dm_test_server" in a process group of its own, as a module's X server
// is, recorded as "server <display> pid=<pid>" and ended with the display.
// For a station (a device of digits) it makes the keyboard and mouse
// endpoints as the X input drivers do, and they go with it.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "dm_module.h"
#include "hvxhid.h"

namespace {

constexpr const char* kCallsFile = "/var/run/HalvermootDM/dm_test.calls";
constexpr const char* kReleaseFile = "/var/run/HalvermootDM/dm_test.release";
constexpr const char* kServersFile = "/var/run/HalvermootDM/dm_test.servers";
constexpr const char* kSelfEndingDevice = "exit";
constexpr const char* kLingeringDevice = "linger";
constexpr const char* kSlowDevice = "slow";
constexpr const char* kStubbornDevice = "stubborn";
constexpr useconds_t kLingerUs = 1000000;
constexpr useconds_t kReleasePollUs = 20000;

dm_module_ops g_ops = {};

__attribute__((format(printf, 1, 2))) void record(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    if (n < 0) return;
    size_t length = static_cast<size_t>(n) < sizeof line - 1 ? static_cast<size_t>(n) : sizeof line - 2;
    line[length++] = '\n';
    int fd = open(kCallsFile, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    ssize_t ignored = write(fd, line, length);  // one write: lines of several sessions never mix
    (void)ignored;
    close(fd);
}

bool has_default_disposition(int sig) {
    struct sigaction current = {};
    sigaction(sig, nullptr, &current);
    return current.sa_handler == SIG_DFL;
}

bool is_station(const char* device) { return *device && strspn(device, "0123456789") == strlen(device); }

pid_t start_server(const char* device, int display, bool stubborn) {
    pid_t server = fork();
    if (server == 0) {
        setpgid(0, 0);
        prctl(PR_SET_NAME, "dm_test_server");
        signal(SIGTERM, stubborn ? SIG_IGN : SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        HvxhidEndpoint keyboard, mouse;
        char error[HVXHID_ERROR_SIZE];
        if (is_station(device) && (!hvxhid_create_keyboard_read_endpoint(device, &keyboard, error) ||
                                   !hvxhid_create_mouse_read_endpoint(device, &mouse, error))) {
            record("server %d endpoints: %s", display, error);
        }
        for (;;) pause();
    }
    if (server < 0) return -1;
    setpgid(server, server);  // also here: whichever side runs first
    record("server %d pid=%d", display, server);
    return server;
}

// The server's input endpoints are left to whoever ran it, as the X module
// does for drivers that did not remove them.
void stop_server(const char* device, pid_t server) {
    if (server <= 0) return;
    kill(-server, SIGTERM);
    waitpid(server, nullptr, 0);
    if (!is_station(device)) return;
    for (int type : {HVXHID_KEYBOARD, HVXHID_MOUSE}) {
        char path[HVXHID_PATH_SIZE];
        if (hvxhid_endpoint_path(path, type, device, nullptr)) unlink(path);
    }
}

void test_start(const char* device, const char* device_id, const char* session_id, int display) {
    // Checked before this module changes anything: what hvdm left to us.
    bool inherited = !has_default_disposition(SIGTERM) || !has_default_disposition(SIGCHLD);
    const bool slow = strcmp(device, kSlowDevice) == 0;
    const bool stubborn = strcmp(device, kStubbornDevice) == 0;
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    // Ignored and not blocked, a SIGTERM is gone: blocked, it would wait.
    if (slow || stubborn) {
        signal(SIGTERM, SIG_IGN);
    } else {
        sigprocmask(SIG_BLOCK, &term, nullptr);
    }

    record("start %s %s %s %d pid=%d handlers=%s", device, device_id, session_id, display, getpid(),
           inherited ? "inherited" : "default");
    const pid_t server =
        slow || stubborn || access(kServersFile, F_OK) == 0 ? start_server(device, display, stubborn) : -1;
    if (slow) {
        while (access(kReleaseFile, F_OK) != 0) usleep(kReleasePollUs);
        // From here a SIGTERM waits for sigwait below.
        sigprocmask(SIG_BLOCK, &term, nullptr);
        signal(SIGTERM, SIG_DFL);
    }
    char display_id[16];
    snprintf(display_id, sizeof display_id, ":%d", display);
    g_ops.event(DM_EVENT_STARTED, display_id);
    g_ops.event(7, display_id);  // not a display event: only logged by hvdm
    if (stubborn) {
        for (;;) pause();
    }
    if (strcmp(device, kSelfEndingDevice) != 0) {
        int sig = 0;
        sigwait(&term, &sig);
    }
    if (strcmp(device, kLingeringDevice) == 0) usleep(kLingerUs);
    stop_server(device, server);
    record("stop %d pid=%d", display, getpid());
    g_ops.event(DM_EVENT_STOPPED, display_id);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) dm_module_ops* __dm_init(int argc, char** argv) {
    char line[512] = "init";
    for (int i = 0; i < argc && argv && argv[i]; ++i) {
        strncat(line, " ", sizeof line - strlen(line) - 1);
        strncat(line, argv[i], sizeof line - strlen(line) - 1);
    }
    record("%s", line);
    g_ops.start = test_start;
    return &g_ops;
}
