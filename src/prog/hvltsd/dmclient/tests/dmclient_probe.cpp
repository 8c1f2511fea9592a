// Drives the display-manager client from inside a test sandbox:
//   dmclient_probe start DEVICE DEVICE_ID SESSION_ID [MODE]   prints the display
//   dmclient_probe stop DISPLAY
//   dmclient_probe silent TIMEOUT_MS   owns the bus name itself and never answers
//   dmclient_probe threads COUNT       each thread starts a display, then all stop
//   dmclient_probe queued-stop DEVICE  starts a display through the queued client,
//                                       stops it and ends at once, as a link does
//   dmclient_probe stops COUNT DISPLAY  stops that display COUNT times after 100 to
//                                       warm up; prints how many kB its memory grew
//   dmclient_probe late                 a display manager of its own answers a start
//                                       only after the caller gave up; prints the
//                                       stop that followed ("stopped :105")
//   dmclient_probe parallel COUNT       COUNT threads start displays at once through
//                                       one client, against a display manager of its
//                                       own that answers only when no start has come
//                                       for a second; prints the most starts it held
//                                       at once and how many callers got a display
// The process logs as the daemon does and writes one line of its own
// ("probe done") after the calls, so that tests see what its own lines keep.
#include <dbus/dbus.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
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

// A display manager on the bus in this process, on a thread of its own: it
// holds each StartDisplay until `answer_starts` says to answer the held ones
// (":105", ":106", ...), and answers each StopDisplay at once.
class StandIn {
public:
    using AnswerNow = bool (*)(size_t held, std::chrono::steady_clock::duration since_last_start);

    ~StandIn() {
        ending_ = true;
        if (thread_.joinable()) thread_.join();
        for (DBusMessage* start : held_) dbus_message_unref(start);
        if (connection_) {
            dbus_connection_close(connection_);
            dbus_connection_unref(connection_);
        }
    }

    bool Serve(AnswerNow answer_starts) {
        connection_ = dbus_bus_get_private(DBUS_BUS_SYSTEM, nullptr);
        if (!connection_ || dbus_bus_request_name(connection_, kDmBusName, DBUS_NAME_FLAG_DO_NOT_QUEUE, nullptr) !=
                                DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
            return false;
        }
        thread_ = std::thread([this, answer_starts] { Loop(answer_starts); });
        return true;
    }
    void AnswerStarts() { release_ = true; }
    size_t MostHeld() const { return most_held_; }
    bool Stopped(const std::string& display) {
        std::lock_guard lock(mutex_);
        return std::find(stops_.begin(), stops_.end(), display) != stops_.end();
    }

private:
    void Loop(AnswerNow answer_starts) {
        auto last_start = std::chrono::steady_clock::now();
        int next_display = 105;
        while (!ending_ && dbus_connection_read_write(connection_, 20)) {
            while (DBusMessage* message = dbus_connection_pop_message(connection_)) {
                if (dbus_message_is_method_call(message, kDmInterface, "StartDisplay")) {
                    held_.push_back(message);
                    most_held_ = std::max(most_held_.load(), held_.size());
                    last_start = std::chrono::steady_clock::now();
                    continue;
                }
                const char* display = nullptr;
                if (dbus_message_is_method_call(message, kDmInterface, "StopDisplay") &&
                    dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &display, DBUS_TYPE_INVALID)) {
                    {
                        std::lock_guard lock(mutex_);
                        stops_.push_back(display);
                    }
                    Reply(message, nullptr);
                }
                dbus_message_unref(message);
            }
            if (!held_.empty() &&
                (release_ || answer_starts(held_.size(), std::chrono::steady_clock::now() - last_start))) {
                for (DBusMessage* start : held_) {
                    const std::string display = ":" + std::to_string(next_display++);
                    Reply(start, display.c_str());
                    dbus_message_unref(start);
                }
                held_.clear();
                release_ = false;
            }
        }
    }
    void Reply(DBusMessage* call, const char* text) {
        DBusMessage* reply = dbus_message_new_method_return(call);
        if (!reply) return;
        if (text) dbus_message_append_args(reply, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
        dbus_connection_send(connection_, reply, nullptr);
        dbus_connection_flush(connection_);
        dbus_message_unref(reply);
    }

    DBusConnection* connection_ = nullptr;
    std::thread thread_;
    std::atomic<bool> ending_{false};
    std::atomic<bool> release_{false};
    std::vector<DBusMessage*> held_;  // the thread's own
    std::atomic<size_t> most_held_{0};
    std::mutex mutex_;
    std::vector<std::string> stops_;
};

template <typename Check>
bool wait_for(Check check, std::chrono::seconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!check()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

int late_answer() {
    StandIn display_manager;
    if (!display_manager.Serve([](size_t, std::chrono::steady_clock::duration) { return false; })) return 3;
    BusDisplayManagerClient client(std::chrono::milliseconds(300), std::chrono::milliseconds(100));
    if (client.StartDisplay("41", "P-41", "41")) return 4;  // it must have given up
    display_manager.AnswerStarts();
    if (!wait_for([&] { return display_manager.Stopped(":105"); }, std::chrono::seconds(30))) return 1;
    printf("stopped :105");
    return 0;
}

int parallel_starts(int argc, char** argv) {
    if (argc < 3) return 2;
    StandIn display_manager;
    const bool serving = display_manager.Serve(
        [](size_t, std::chrono::steady_clock::duration quiet) { return quiet >= std::chrono::seconds(1); });
    if (!serving) return 3;
    BusDisplayManagerClient client(std::chrono::seconds(60));
    const int count = atoi(argv[2]);
    std::atomic<int> answered{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < count; ++i) {
        callers.emplace_back([&, i] {
            const std::string device = std::to_string(i + 1);
            if (client.StartDisplay(device, "P-" + device, device)) ++answered;
        });
    }
    for (std::thread& caller : callers) caller.join();
    printf("%zu %d", display_manager.MostHeld(), answered.load());
    return 0;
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
    if (command == "late") status = late_answer();
    if (command == "parallel") status = parallel_starts(argc, argv);
    fflush(stdout);
    HV_LOG(LOG_LEVEL_WARN, "probe done");
    log_close();
    return status;
}
