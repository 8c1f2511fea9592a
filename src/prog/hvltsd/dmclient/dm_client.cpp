#include "dm_client.h"

#include <dbus/dbus.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

#include "display_manager.h"
#include "dm_bus_names.h"
#include "dm_client_log.h"

namespace {

// The client's connections are set up on a dispatcher of their own, apart
// from the daemon's main loop; it is never run, since every call waits for
// its reply itself.
DBus::BusDispatcher& client_dispatcher() {
    static DBus::BusDispatcher dispatcher;
    return dispatcher;
}

// dbus-c++ takes a new connection's dispatcher from one process-wide
// pointer. The calls are made one at a time, so no two threads change that
// pointer at once, and it is given back afterwards, so code that connects
// later still gets its own dispatcher.
std::mutex& call_mutex() {
    static std::mutex mutex;
    return mutex;
}

DBus::Connection connect_system_bus() {
    DBus::Dispatcher* const previous = DBus::default_dispatcher;
    DBus::default_dispatcher = &client_dispatcher();
    try {
        DBus::Connection connection = DBus::Connection::SystemBus();
        DBus::default_dispatcher = previous;
        return connection;
    } catch (...) {
        DBus::default_dispatcher = previous;
        throw;
    }
}

// libdbus ends the process on a text that is not UTF-8, so such a text is
// refused before it reaches the message.
std::string bus_text(const char* text) {
    if (!text) return {};
    if (!dbus_validate_utf8(text, nullptr)) throw std::invalid_argument("text is not UTF-8");
    return text;
}

// Runs one call on a short-lived proxy; false when anything on the way failed.
template <typename Call>
bool call_display_manager(std::chrono::milliseconds reply_timeout, Call call) {
    std::lock_guard lock(call_mutex());
    try {
        DBus::Connection connection = connect_system_bus();
        DisplayManager manager(connection, kDmObjectPath, kDmBusName);
        manager.set_timeout(static_cast<int>(reply_timeout.count()));
        call(manager);
        return true;
    } catch (const std::exception&) {
    } catch (...) {
    }
    return false;
}

}  // namespace

bool dm_start_display_within(std::chrono::milliseconds reply_timeout, const char* device, const char* device_id,
                             const char* session_id, char** display, const char* mode) {
    char* answer = nullptr;
    const bool started = display && call_display_manager(reply_timeout, [&](DisplayManager& manager) {
        const std::string id =
            manager.StartDisplay(bus_text(device), bus_text(device_id), bus_text(session_id), bus_text(mode));
        answer = strdup(id.c_str());
        if (!answer) throw std::bad_alloc();
    });
    if (!started) {
        dmclient_log("dm_start_display failed");
        return false;
    }
    *display = answer;
    return true;
}

void dm_stop_display_within(std::chrono::milliseconds reply_timeout, const char* display) {
    char line[128];
    snprintf(line, sizeof line, "dm_stop_display(%s)", display ? display : "");
    dmclient_log(line);
    const bool stopped = call_display_manager(
        reply_timeout, [&](DisplayManager& manager) { manager.StopDisplay(bus_text(display)); });
    if (!stopped) dmclient_log("dm_stop_display failed");
}

bool dm_start_display(const char* device, const char* device_id, const char* session_id, char** display,
                      const char* mode) {
    return dm_start_display_within(kDmReplyTimeout, device, device_id, session_id, display, mode);
}

void dm_stop_display(const char* display) { dm_stop_display_within(kDmReplyTimeout, display); }
