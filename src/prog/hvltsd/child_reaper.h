// SIGCHLD handling. The signal handler only writes a byte into a pipe; a
// thread of the daemon wakes on it and reaps every registered link process
// that has ended, however many exits one signal stands for.
#pragma once

#include <sys/types.h>

#include <functional>
#include <thread>

#include "link_registry.h"

class ChildReaper {
public:
    using ExitHandler = std::function<void(pid_t pid, int status)>;

    ChildReaper(LinkProcessRegistry& registry, ExitHandler on_exit);
    ~ChildReaper();
    ChildReaper(const ChildReaper&) = delete;
    ChildReaper& operator=(const ChildReaper&) = delete;

    // Installs the SIGCHLD handler (SA_RESTART | SA_NOCLDSTOP) and starts the thread.
    void Start();
    void Stop();

    // Reaps every registered process that has ended; returns how many.
    int ReapNow();

private:
    static void OnSigchld(int);
    void Loop();

    LinkProcessRegistry& registry_;
    ExitHandler on_exit_;
    int wake_pipe_[2] = {-1, -1};
    std::thread thread_;
};
