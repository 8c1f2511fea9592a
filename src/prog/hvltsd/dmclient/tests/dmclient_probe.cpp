// Drives the display-manager client from inside a test sandbox:
//   dmclient_probe start DEVICE DEVICE_ID SESSION_ID [MODE]   prints the display
//   dmclient_probe stop DISPLAY
//   dmclient_probe silent TIMEOUT_MS   owns the bus name itself and never answers
//   dmclient_probe threads COUNT       each thread starts a display, then all stop
//   dmclient_probe queued-stop DEVICE  starts a display through the queued client,
//                                       stops it and ends at once, as a link does
//   dmclient_probe stops COUNT DISPLAY  stops that display COUNT times after 100 to
//                                       warm up; prints how many kB its memory grew
// The process logs as the daemon does and writes one line of its own
// ("probe done") after the calls, so that tests see what its own lines keep.
#include <dbus/dbus.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bus_display_manager_client.h"
#include "dm_bus_names.h"
#include "dm_client.h"
#include "sys/log.h"

namespace {

int start(int argc, char** argv) {
    if (argc < 5) return 2;
    char* display = nullptr;
    if (!dm_start_display(argv[2], argv[3], argv[4], &display, argc > 5 ? argv[5] : nullptr)) return 1;
    printf("%s", display);
    free(display);
    return 0;
}

int stop(int argc, char** argv) {
    if (argc < 3) return 2;
    dm_stop_display(argv[2]);
    return 0;
}

int silent_owner(int argc, char** argv) {
    if (argc < 3) return 2;
    DBusConnection* owner = dbus_bus_get_private(DBUS_BUS_SYSTEM, nullptr);
    if (!owner || dbus_bus_request_name(owner, kDmBusName, DBUS_NAME_FLAG_DO_NOT_QUEUE, nullptr) !=
                      DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
        return 3;
    }
    const auto begin = std::chrono::steady_clock::now();
    char* display = nullptr;
    const bool started =
        dm_start_display_within(std::chrono::milliseconds(atoi(argv[2])), "1", "P-1", "1", &display, nullptr);
    const auto waited = std::chrono::steady_clock::now() - begin;
    printf("%lld", static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
    free(display);
    dbus_connection_close(owner);
    dbus_connection_unref(owner);
    return started ? 0 : 1;
}

int threads(int argc, char** argv) {
    if (argc < 3) return 2;
    const int count = atoi(argv[2]);
    std::vector<char*> displays(static_cast<size_t>(count), nullptr);
    auto each = [&](auto work) {
        std::vector<std::thread> running;
        for (int i = 0; i < count; ++i) running.emplace_back(work, i);
        for (std::thread& thread : running) thread.join();
    };
    each([&](int i) {
        const std::string device = std::to_string(i + 1);
        dm_start_display(device.c_str(), ("P-" + device).c_str(), device.c_str(), &displays[i], nullptr);
    });
    int missing = 0;
    for (char* display : displays) {
        if (display) printf("%s\n", display);
        missing += display ? 0 : 1;
    }
    each([&](int i) {
        if (displays[i]) dm_stop_display(displays[i]);
        free(displays[i]);
    });
    return missing == 0 ? 0 : 1;
}

int queued_stop(int argc, char** argv) {
    if (argc < 3) return 2;
    std::optional<std::string> display;
    {
        BusDisplayManagerClient client;
        display = client.StartDisplay(argv[2], std::string("P-") + argv[2], argv[2]);
        if (!display) return 1;
        client.StopDisplay(*display);
    }
    printf("%s", display->c_str());
    return 0;
}

long resident_kb() {
    FILE* status = fopen("/proc/self/status", "re");
    if (!status) return -1;
    char line[256];
    long kb = -1;
    while (fgets(line, sizeof line, status)) {
        if (sscanf(line, "VmRSS: %ld kB", &kb) == 1) break;
    }
    fclose(status);
    return kb;
}

int repeated_stops(int argc, char** argv) {
    if (argc < 4) return 2;
    for (int i = 0; i < 100; ++i) dm_stop_display(argv[3]);
    const long before = resident_kb();
    for (int i = atoi(argv[2]); i > 0; --i) dm_stop_display(argv[3]);
    const long after = resident_kb();
    if (before < 0 || after < 0) return 1;
    printf("%ld", after - before);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    log_open("hvltsd", false, LOG_LEVEL_INFO);
    int status = 2;
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "start") status = start(argc, argv);
    if (command == "stop") status = stop(argc, argv);
    if (command == "silent") status = silent_owner(argc, argv);
    if (command == "threads") status = threads(argc, argv);
    if (command == "stops") status = repeated_stops(argc, argv);
    if (command == "queued-stop") status = queued_stop(argc, argv);
    fflush(stdout);
    HV_LOG(LOG_LEVEL_WARN, "probe done");
    log_close();
    return status;
}
