// A display module for tests. It records every call as one line in
// "/var/run/HalvermootDM/dm_test.calls", reports the display as started at
// once and as stopped when SIGTERM arrives. With the device "exit" the
// session ends by itself right after it started; with the device "linger" it
// takes a second to end after SIGTERM, as a slow X server would.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "dm_module.h"

namespace {

constexpr const char* kCallsFile = "/var/run/HalvermootDM/dm_test.calls";
constexpr const char* kSelfEndingDevice = "exit";
constexpr const char* kLingeringDevice = "linger";
constexpr useconds_t kLingerUs = 1000000;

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

void test_start(const char* device, const char* device_id, const char* session_id, int display) {
    // Checked before this module changes anything: what hvdm left to us.
    bool inherited = !has_default_disposition(SIGTERM) || !has_default_disposition(SIGCHLD);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, nullptr);

    record("start %s %s %s %d pid=%d handlers=%s", device, device_id, session_id, display, getpid(),
           inherited ? "inherited" : "default");
    char display_id[16];
    snprintf(display_id, sizeof display_id, ":%d", display);
    g_ops.event(DM_EVENT_STARTED, display_id);
    g_ops.event(7, display_id);  // not a display event: only logged by hvdm
    if (strcmp(device, kSelfEndingDevice) != 0) {
        int sig = 0;
        sigwait(&term, &sig);
    }
    if (strcmp(device, kLingeringDevice) == 0) usleep(kLingerUs);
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
