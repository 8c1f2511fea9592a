/*
 * Rewrites the process title in place and manages PID files. A start takes PidFileLock, asks
 * whether the recorded process still runs, writes its own id and then releases the lock. The lock
 * is advisory and sits on the PID file itself, so the reads and writes here, which open the file
 * separately, are not blocked by it.
 */
#include "process.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "sync.h"

namespace {

char** g_argv = nullptr;

constexpr size_t kTitleMax = 254;
constexpr size_t kPathMax = 260;

// Length of the contiguous block of argument strings starting at argv[0].
size_t argument_area_size(char** argv) {
    char* end = argv[0] + strlen(argv[0]) + 1;
    // Stops at the first string that does not directly follow the one before. "ab" and "c" side by
    // side give 3 + 2 = 5 bytes.
    for (int i = 1; argv[i] && argv[i] == end; ++i) end = argv[i] + strlen(argv[i]) + 1;
    return static_cast<size_t>(end - argv[0]);
}

bool format_path(char (&path)[kPathMax], const char* format, va_list args) {
    int n = vsnprintf(path, sizeof path, format, args);
    // vsnprintf answers the length it needed, so a path of 260 characters or more is refused
    // rather than used cut short; an empty one is refused too.
    return n > 0 && static_cast<size_t>(n) < sizeof path;
}

int read_pid_from(const char* path) {
    FILE* file = fopen(path, "re");
    if (!file) return 0;
    int pid = 0;
    if (fscanf(file, "%d", &pid) != 1) pid = 0;
    fclose(file);
    return pid;
}

}  // namespace

// Keeps the pointer, not a copy; until this is called set_process_title does nothing.
void keep_argv(char** argv) { g_argv = argv; }

void set_process_title(const char* format, ...) {
    if (!g_argv || !g_argv[0]) return;
    char title[kTitleMax + 1];
    va_list args;
    va_start(args, format);
    vsnprintf(title, sizeof title, format, args);
    va_end(args);

    size_t area = argument_area_size(g_argv);
    memset(g_argv[0], 0, area);
    size_t length = strlen(title);
    // The byte left over stays zero from the memset and ends the title.
    if (length > area - 1) length = area - 1;  // cut: never write beyond the arguments
    memcpy(g_argv[0], title, length);
}

int is_root(int uid) { return geteuid() == static_cast<uid_t>(uid) ? 0 : -1; }

bool write_pid_file(const char* format, ...) {
    char path[kPathMax];
    va_list args;
    va_start(args, format);
    bool ok = format_path(path, format, args);
    va_end(args);
    if (!ok) return false;
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    char line[32];
    int n = snprintf(line, sizeof line, "%d\n", static_cast<int>(getpid()));
    bool written = write(fd, line, static_cast<size_t>(n)) == n;
    close(fd);
    return written;
}

namespace {

int running_pid_in(const char* format, va_list args) {
    char path[kPathMax];
    if (!format_path(path, format, args)) return 0;
    int pid = read_pid_from(path);
    // Zero covers a missing or unreadable file as well as one without a number.
    if (pid <= 0) return 0;
    char proc[64];
    snprintf(proc, sizeof proc, "/proc/%d/", pid);
    DIR* dir = opendir(proc);
    if (!dir) return 0;
    closedir(dir);
    return pid;
}

}  // namespace

int read_running_pid(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int pid = running_pid_in(format, args);
    va_end(args);
    return pid;
}

int read_other_running_pid(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int pid = running_pid_in(format, args);
    va_end(args);
    return pid == getpid() ? 0 : pid;
}

void remove_pid_file(const char* path) {
    int pid = read_pid_from(path);
    printf("Delete PID file with pid %d\n", pid);
    if (pid == getpid()) unlink(path);
}

PidFileLock::PidFileLock(const char* path, int timeout_ms) {
    // No O_TRUNC here: the id already in the file must remain readable for the check made under
    // the lock.
    fd_ = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd_ < 0) return;
    // Counts sleeps, not measured time: a timeout of 25 tries at 0, 10, 20 and 30 ms, and 0 tries
    // once.
    for (int waited = 0; flock(fd_, LOCK_EX | LOCK_NB) != 0; waited += 10) {
        if (errno != EWOULDBLOCK || waited >= timeout_ms) {
            // Read errno before Release, whose close may change it.
            contended_ = errno == EWOULDBLOCK;
            Release();
            return;
        }
        sleep_ms(10);
    }
}

PidFileLock::~PidFileLock() { Release(); }

void PidFileLock::Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}
