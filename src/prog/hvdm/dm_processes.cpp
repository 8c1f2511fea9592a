/*
 * Takes a snapshot of the process table and works out from it which process groups belong to a
 * display. read_process_table turns each stat file into an entry through parse_stat;
 * display_process_groups then searches that table by descent, using children_in, and by session
 * id. The snapshot is not refreshed, so processes started after it are missing.
 */
#include "dm_processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// "pid (comm) state ppid pgrp session ...": the name may hold blanks and ')', so
// the fields are read after its last ')'.
bool parse_stat(const char* text, ProcessEntry& entry) {
    // For "42 (a) b) S 1 42 42" the last ')' is the one before " S", which gives parent 1, group
    // 42 and session 42.
    const char* name_end = strrchr(text, ')');
    if (!name_end) return false;
    char state = 0;
    int parent = 0, group = 0, session = 0;
    if (sscanf(name_end + 1, " %c %d %d %d", &state, &parent, &group, &session) != 4) return false;
    entry.pid = static_cast<pid_t>(atoi(text));
    entry.parent = static_cast<pid_t>(parent);
    entry.group = static_cast<pid_t>(group);
    entry.session = static_cast<pid_t>(session);
    entry.ended = state == 'Z';
    return entry.pid > 0;
}

}  // namespace

std::vector<ProcessEntry> read_process_table(const std::string& proc_root) {
    std::vector<ProcessEntry> table;
    DIR* folder = opendir(proc_root.c_str());
    if (!folder) return table;
    while (dirent* item = readdir(folder)) {
        if (item->d_name[0] < '1' || item->d_name[0] > '9') continue;
        const std::string path = proc_root + "/" + item->d_name + "/stat";
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char text[512];
        ssize_t got = read(fd, text, sizeof text - 1);
        close(fd);
        // A process that ended after its directory was listed fails to open or read, and is
        // skipped.
        if (got <= 0) continue;
        text[got] = '\0';
        ProcessEntry entry{};
        if (parse_stat(text, entry)) table.push_back(entry);
    }
    closedir(folder);
    return table;
}

std::vector<pid_t> display_process_groups(const std::vector<ProcessEntry>& table, pid_t leader) {
    std::vector<pid_t> groups;
    auto add_group = [&groups](pid_t group) {
        // Group 0 must stay out: kill_display_processes negates each group for kill, where 0 would
        // mean the caller's own group.
        if (group > 0 && std::find(groups.begin(), groups.end(), group) == groups.end()) groups.push_back(group);
    };
    for (const ProcessEntry& entry : table) {
        if (entry.pid == leader) add_group(entry.group);
    }
    // Breadth first; `seen` keeps a table read while processes came and went
    // from leading the walk in a circle.
    std::vector<pid_t> seen = {leader};
    // Walks by index because `seen` grows inside the loop, which would invalidate iterators.
    for (size_t next = 0; next < seen.size(); ++next) {
        for (const ProcessEntry& child : children_in(table, seen[next])) {
            if (std::find(seen.begin(), seen.end(), child.pid) != seen.end()) continue;
            seen.push_back(child.pid);
            add_group(child.group);
        }
    }
    // Finds what descent misses: if leader 100 has ended and its child 101 now has parent 1,
    // session 100 still ties it to the display.
    for (const ProcessEntry& entry : table) {
        if (entry.session == leader) add_group(entry.group);
    }
    return groups;
}

std::vector<ProcessEntry> children_in(const std::vector<ProcessEntry>& table, pid_t parent) {
    std::vector<ProcessEntry> children;
    for (const ProcessEntry& entry : table) {
        if (entry.parent == parent) children.push_back(entry);
    }
    return children;
}
