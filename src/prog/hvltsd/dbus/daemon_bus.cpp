/*
 * Gets the daemon onto the system bus with its three names and brings it back when the bus
 * restarts. At start the caller connects, then claims the names; BusLossWatch later reports a dead
 * connection, and reconnect_bus repeats both steps until they succeed. An unreachable bus is
 * retried there, but a name held by another process ends the attempt with an NError.
 */
#include "dbus/daemon_bus.h"

#include <dbus/dbus.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>

#include "bus_names.h"
#include "dm_client.h"
#include "sys/log.h"
#include "sys/nerror.h"

namespace {

// The binding's request_name drops the bus's answer and lets the bus queue
// us behind another owner, so a second daemon would run on without its
// names. Asked here without queueing, and true only when the name is ours.
bool request_bus_name(DBus::Connection& bus, const char* name) {
    DBus::CallMessage call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "RequestName");
    DBus::MessageIter args = call.writer();
    args.append_string(name);
    args.append_uint32(DBUS_NAME_FLAG_DO_NOT_QUEUE);
    // A bus error is thrown from here as DBus::Error and is not turned into false, so callers can
    // tell a failed call from a name that is taken.
    DBus::Message reply = bus.send_blocking(call);
    const unsigned int result = reply.reader().get_uint32();
    return result == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER || result == DBUS_REQUEST_NAME_REPLY_ALREADY_OWNER;
}

}  // namespace

void throw_bus_start_failure(const DBus::Error& error) {
    // Either text may be null, and building a std::string from null is undefined.
    const char* name = error.name() ? error.name() : "";
    const char* message = error.message() ? error.message() : "";
    HV_LOG(LOG_LEVEL_ERROR, "System bus error at start: %s: %s", name, message);
    HV_LOG(LOG_LEVEL_FAULT, "The system bus refused the daemon's services: stopping");
    throw NError(kBusStartRefused, std::string("system bus refused the start: ") + name);
}

DBus::Connection connect_system_bus(DBus::BusDispatcher& dispatcher) {
    // The binding takes the dispatcher for a new connection from a global pointer, so the lock
    // covers both setting it and connecting.
    std::lock_guard lock(dbus_dispatcher_pointer_lock());
    DBus::default_dispatcher = &dispatcher;
    return DBus::Connection::SystemBus();
}

const char* first_name_not_owned(DBus::Connection& bus) {
    for (const char* name : {kTerminalServerName, kStationServerName, kSystemServerName}) {
        // Stops at the first refusal; names claimed before it stay with this connection until it
        // closes.
        if (!request_bus_name(bus, name)) return name;
    }
    return nullptr;
}

BusLossWatch::BusLossWatch(DBus::Connection& connection, DBus::BusDispatcher& dispatcher,
                           std::chrono::milliseconds interval)
    : connection_(connection), timer_(static_cast<int>(interval.count()), true, &dispatcher) {
    timer_.expired = new DBus::Callback<BusLossWatch, void, DBus::DefaultTimeout&>(this, &BusLossWatch::Check);
    // The check runs as a timer of the dispatcher, so it also wakes a loop that waits on a silent
    // bus.
    timer_.enabled(true);
}

// Once set, the loss stays set, whatever a later check finds.
void BusLossWatch::Check(DBus::DefaultTimeout&) { lost_ = lost_ || !connection_.connected(); }

DBus::Connection reconnect_bus(DBus::BusDispatcher& dispatcher, const BusRetryPauses& pauses) {
    HV_LOG(LOG_LEVEL_WARN, "Connection to the system bus lost: connecting again");
    std::chrono::milliseconds pause = pauses.first;
    bool failure_logged = false;
    for (;;) {
        std::string error;
        try {
            DBus::Connection bus = connect_system_bus(dispatcher);
            if (const char* taken = first_name_not_owned(bus)) {
                HV_LOG(LOG_LEVEL_FAULT, "Bus name %s is owned by another process", taken);
                // Not a DBus::Error, so it passes the handler below and leaves the retry loop.
                throw NError(kBusNameNotOwned, std::string("bus name not owned: ") + taken);
            }
            HV_LOG(LOG_LEVEL_INFO, "Connected to the system bus again: its names are ours");
            return bus;
        } catch (const DBus::Error& bus_error) {
            error = bus_error.message() ? bus_error.message() : "";
        }
        // Logged for the first failure only, or a long outage would fill the log.
        if (!failure_logged) {
            HV_LOG(LOG_LEVEL_WARN, "System bus not reachable (%s): trying again, at most every %lld s", error.c_str(),
                   static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(pauses.longest).count()));
            failure_logged = true;
        }
        std::this_thread::sleep_for(pause);
        // Doubles up to the cap: a first pause of 1 s and a longest of 5 s would give 1, 2, 4, 5,
        // 5.
        pause = std::min(pause * 2, pauses.longest);
    }
}
