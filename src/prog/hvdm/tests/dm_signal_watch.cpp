// Test helper, run inside the sandbox: prints "ready" once subscribed, then
// one line "<member> <display-id>" per DisplayManager signal on the system bus.
#include <dbus/dbus.h>

#include <cstdio>

int main() {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
    if (!connection) {
        fprintf(stderr, "no bus: %s\n", error.message);
        return 1;
    }
    // Passing an error object makes libdbus wait for the bus's answer, so "ready" is printed only
    // once the match is in force.
    dbus_bus_add_match(connection, "type='signal',interface='com.Halvermoot.DisplayManager'", &error);
    if (dbus_error_is_set(&error)) {
        fprintf(stderr, "no match: %s\n", error.message);
        return 1;
    }
    printf("ready\n");
    // Stdout is block buffered on a pipe; without the flush a waiting reader would not see the
    // line.
    fflush(stdout);
    while (dbus_connection_read_write(connection, -1)) {
        // One read can queue several messages, so the queue is emptied before blocking again.
        while (DBusMessage* message = dbus_connection_pop_message(connection)) {
            const char* display_id = nullptr;
            if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_SIGNAL &&
                dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &display_id, DBUS_TYPE_INVALID)) {
                // The display id points into the message and must be printed before the unref.
                printf("%s %s\n", dbus_message_get_member(message), display_id);
                fflush(stdout);
            }
            dbus_message_unref(message);
        }
    }
    return 0;
}
