#include "dm_client.h"

#include <dbus/dbus.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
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
    std::lock_guard pointer_lock(dbus_dispatcher_pointer_lock());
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

// One connection for every call, kept under the call lock: a connection per
// call cost memory that the binding never gave back, and the display manager
// checks the sender of a request it serves late, which a closed connection no
// longer is.
std::optional<DBus::Connection>& shared_connection() {
    client_dispatcher();  // built first, so that it outlives the connection at exit
    static std::optional<DBus::Connection> connection;
    return connection;
}

// Errors that say the request never reached the display manager or got no
// answer from it; any other error is the display manager's own answer.
bool is_unreached(const DBus::Error& error) {
    static const char* const kUnreached[] = {
        DBUS_ERROR_NO_REPLY,          DBUS_ERROR_TIMEOUT,      DBUS_ERROR_TIMED_OUT, DBUS_ERROR_SERVICE_UNKNOWN,
        DBUS_ERROR_NAME_HAS_NO_OWNER, DBUS_ERROR_DISCONNECTED, DBUS_ERROR_NO_SERVER, DBUS_ERROR_NO_MEMORY,
    };
    const char* name = error.name();
    for (const char* unreached : kUnreached) {
        if (name && strcmp(name, unreached) == 0) return true;
    }
    return false;
}

bool is_connection_lost(const DBus::Error& error) {
    const char* name = error.name();
    return name && (strcmp(name, DBUS_ERROR_DISCONNECTED) == 0 || strcmp(name, DBUS_ERROR_NO_SERVER) == 0);
}

// libdbus ends the process on a text that is not UTF-8, so such a text is
// refused before it reaches the message.
std::string bus_text(const char* text) {
    if (!text) return {};
    if (!dbus_validate_utf8(text, nullptr)) throw std::invalid_argument("text is not UTF-8");
    return text;
}

enum class CallOutcome { kDone, kRefused, kUnreached };

// Runs one call on a short-lived proxy over the shared connection.
template <typename Call>
CallOutcome call_display_manager(std::chrono::milliseconds reply_timeout, Call call) {
    std::lock_guard lock(call_mutex());
    std::optional<DBus::Connection>& connection = shared_connection();
    try {
        if (!connection) connection.emplace(connect_system_bus());
        DisplayManager manager(*connection, kDmObjectPath, kDmBusName);
        manager.set_timeout(static_cast<int>(reply_timeout.count()));
        call(manager);
        return CallOutcome::kDone;
    } catch (const DBus::Error& error) {
        if (is_connection_lost(error) || !connection || !connection->connected()) connection.reset();
        return is_unreached(error) ? CallOutcome::kUnreached : CallOutcome::kRefused;
    } catch (const std::invalid_argument&) {
        return CallOutcome::kRefused;  // a text the bus cannot carry: trying again changes nothing
    } catch (const std::exception&) {
    } catch (...) {
    }
    return CallOutcome::kUnreached;
}

}  // namespace

std::mutex& dbus_dispatcher_pointer_lock() {
    static std::mutex mutex;
    return mutex;
}

bool dm_start_display_within(std::chrono::milliseconds reply_timeout, const char* device, const char* device_id,
                             const char* session_id, char** display, const char* mode) {
    char* answer = nullptr;
    const bool started = display && call_display_manager(reply_timeout, [&](DisplayManager& manager) {
                                        const std::string id =
                                            manager.StartDisplay(bus_text(device), bus_text(device_id),
                                                                 bus_text(session_id), bus_text(mode));
                                        answer = strdup(id.c_str());
                                        if (!answer) throw std::bad_alloc();
                                    }) == CallOutcome::kDone;
    if (!started) {
        dmclient_log("dm_start_display failed");
        return false;
    }
    *display = answer;
    return true;
}

bool dm_stop_display_within(std::chrono::milliseconds reply_timeout, const char* display) {
    char line[128];
    snprintf(line, sizeof line, "dm_stop_display(%s)", display ? display : "");
    dmclient_log(line);
    const CallOutcome outcome =
        call_display_manager(reply_timeout, [&](DisplayManager& manager) { manager.StopDisplay(bus_text(display)); });
    if (outcome != CallOutcome::kDone) dmclient_log("dm_stop_display failed");
    return outcome != CallOutcome::kUnreached;
}

bool dm_start_display(const char* device, const char* device_id, const char* session_id, char** display,
                      const char* mode) {
    return dm_start_display_within(kDmReplyTimeout, device, device_id, session_id, display, mode);
}

void dm_stop_display(const char* display) { dm_stop_display_within(kDmReplyTimeout, display); }
