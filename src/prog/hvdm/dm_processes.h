// The processes of a display: its session process leads a session of its
// own, and everything it starts stays in that session wherever the module
// puts it. An X server usually runs in a process group of its own, so the
// session process's group alone does not reach it; the session id still
// does once the session process has ended and its children were handed on.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct ProcessEntry {
    pid_t pid;
    pid_t parent;
    pid_t group;
    pid_t session;
    bool ended = false;  // a zombie: nothing runs there any more
};

// Every process in `proc_root` ("/proc"); one that ends while it is read is
// left out.
std::vector<ProcessEntry> read_process_table(const std::string& proc_root = "/proc");

// The process groups of a display whose session process is `leader`: those
// of every process in the session `leader` leads, and of `leader` and all
// its descendants in `table` (one that made a session of its own is still a
// descendant while its parents live). Each once, `leader`'s first.
std::vector<pid_t> display_process_groups(const std::vector<ProcessEntry>& table, pid_t leader);

// The processes in `table` whose parent is `parent`.
std::vector<ProcessEntry> children_in(const std::vector<ProcessEntry>& table, pid_t parent);
