// Command line of hvltsd: -v and -d count toward the log threshold, -d keeps
// the daemon in the foreground, -h ends it at once.
#pragma once

struct DaemonOptions {
    bool foreground = false;
    bool help = false;
    int verbosity_count = 0;  // every -v and -d
};

DaemonOptions parse_daemon_options(int argc, char** argv);

// Exactly one -v or -d in all gives VERBOSE; none, two or more keep INFO.
int log_threshold_for(const DaemonOptions& options);
