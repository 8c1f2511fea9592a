// hvbootd: the boot image server. It answers on UDP port 1283 with one
// protocol worker and sweeps its image cache every 20 seconds; it ends only
// when it is killed.
#include <getopt.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "keld_settings.h"
#include "my_app.h"
#include "sys/log.h"

namespace {

constexpr const char* kHelpText =
    "-d do not go to daemon mode (do not fork)\n"
    "-h print this help\n";

// The process's one application object; it lives until the process ends.
CMyApp* g_app = nullptr;

}  // namespace

[[noreturn]] int hvbootd_run() {
    g_app = new CMyApp();
    {
        std::lock_guard guard(g_app->WorkerLock());
        g_app->StartWorker(read_keld_settings(g_app->Paths().config));
    }
    g_app->SweepForever();
}

int main(int argc, char** argv) {
    bool daemon_mode = true;
    for (int option; (option = getopt(argc, argv, "dh")) != -1;) {
        if (option == 'd') daemon_mode = false;
        if (option == 'h') {
            fputs(kHelpText, stdout);
            return 0;
        }
    }
    if (daemon_mode) {
        const pid_t child = fork();
        if (child < 0) {
            syslog(LOG_ALERT, "%s: can't fork.\n", argv[0]);
            return 1;
        }
        if (child > 0) return 0;
        setsid();
    }
    log_open("hvbootd", false, LOG_LEVEL_INFO);
    hvbootd_run();
}
