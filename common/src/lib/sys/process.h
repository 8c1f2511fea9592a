// Small process utilities shared by the daemons: argument vector and process
// title, root check, PID files.
#pragma once

#include <sys/types.h>

void keep_argv(char** argv);
// Writes the title over the program's argument strings, never beyond them.
void set_process_title(const char* format, ...) __attribute__((format(printf, 1, 2)));
// 0 when the effective user id equals `uid`, -1 otherwise.
int is_root(int uid);

// Creates or truncates the file and writes this process's id as "%d\n".
bool write_pid_file(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The id in the file when that process still exists, else 0.
int read_running_pid(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same, but 0 also when the file names the calling process: a start that
// got the id of the one that wrote the file is not a second instance.
int read_other_running_pid(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Deletes the PID file only when it holds this process's id.
void remove_pid_file(const char* path);

// Serialises the check-then-write of a PID file between two starts at once:
// an exclusive flock on the PID file itself, held from before the check until
// the new id is written. A forked child inherits the lock.
class PidFileLock {
public:
    PidFileLock(const char* path, int timeout_ms);
    ~PidFileLock();
    PidFileLock(const PidFileLock&) = delete;
    PidFileLock& operator=(const PidFileLock&) = delete;

    bool Held() const { return fd_ >= 0; }
    // The file could be opened, but another holder kept the lock past the wait.
    bool Contended() const { return contended_; }
    void Release();

private:
    int fd_ = -1;
    bool contended_ = false;
};
