#include "options.h"

#include <unistd.h>

#include "sys/log.h"

DaemonOptions parse_daemon_options(int argc, char** argv) {
    DaemonOptions options;
    // 0, not 1: glibc then also forgets where it was inside a group such as
    // "-vd" of an earlier scan, whose strings may be gone.
    optind = 0;
    for (int option; (option = getopt(argc, argv, "vdh")) != -1;) {
        switch (option) {
        case 'v': ++options.verbosity_count; break;
        case 'd':
            options.foreground = true;
            ++options.verbosity_count;
            break;
        case 'h': options.help = true; return options;
        default: break;  // unknown options are ignored
        }
    }
    return options;
}

int log_threshold_for(const DaemonOptions& options) {
    return options.verbosity_count == 1 ? LOG_LEVEL_VERBOSE : LOG_LEVEL_INFO;
}
