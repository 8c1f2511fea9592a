/*
 * Makes one blocking call on a private bus connection and sorts the outcome: the list received, an
 * empty list when nobody owns the bus name, or none for other failures. The connection, messages
 * and error have owning wrappers, so an early return releases what was made so far, the connection
 * after its messages.
 */
#include "dm_list_displays.h"

#include <dbus/dbus.h>

#include <memory>

#include "dm_bus_names.h"
#include "dm_client_log.h"

namespace {

struct ConnectionCloser {
    void operator()(DBusConnection* connection) const {
        // libdbus requires a private connection to be closed before its last reference is dropped.
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
};
struct MessageUnref {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using ConnectionPtr = std::unique_ptr<DBusConnection, ConnectionCloser>;
using MessagePtr = std::unique_ptr<DBusMessage, MessageUnref>;

// Owns a DBusError for one call.
struct BusError {
    DBusError error;
    BusError() { dbus_error_init(&error); }
    ~BusError() { dbus_error_free(&error); }
    bool Is(const char* name) const { return dbus_error_has_name(&error, name); }
};

}  // namespace

std::optional<std::vector<std::string>> dm_list_displays_within(std::chrono::milliseconds reply_timeout) {
    BusError bus;
    // Private: the shared connection would be the process's, and a lost bus
    // would leave it closed for the next caller.
    ConnectionPtr connection(dbus_bus_get_private(DBUS_BUS_SYSTEM, &bus.error));
    if (!connection) {
        dmclient_log("dm_list_displays failed: no system bus");
        return std::nullopt;
    }
    // Connections from dbus_bus_get_private end the process on disconnect by default; here a lost
    // bus must only fail the call.
    dbus_connection_set_exit_on_disconnect(connection.get(), FALSE);
    MessagePtr call(dbus_message_new_method_call(kDmBusName, kDmObjectPath, kDmInterface, "ListDisplays"));
    if (!call) return std::nullopt;
    MessagePtr reply(dbus_connection_send_with_reply_and_block(connection.get(), call.get(),
                                                               static_cast<int>(reply_timeout.count()), &bus.error));
    if (!reply) {
        // A name without an owner counts as an answer, so nothing is logged.
        if (bus.Is(DBUS_ERROR_SERVICE_UNKNOWN) || bus.Is(DBUS_ERROR_NAME_HAS_NO_OWNER))
            return std::vector<std::string>{};
        dmclient_log("dm_list_displays failed");
        return std::nullopt;
    }
    char** items = nullptr;
    int count = 0;
    // A reply of another type fails here; an empty array passes with count 0 and gives an empty
    // list.
    if (!dbus_message_get_args(reply.get(), &bus.error, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &items, &count,
                               DBUS_TYPE_INVALID)) {
        dmclient_log("dm_list_displays failed: not a list of displays");
        return std::nullopt;
    }
    std::vector<std::string> displays(items, items + count);
    dbus_free_string_array(items);
    return displays;
}
