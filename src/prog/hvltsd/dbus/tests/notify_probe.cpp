// Listens on the system bus for the StationServer's Notify and counts it.
// Prints "ready" once the match is in place, then waits until it has seen
// at least <expected> signals and none came for <quiet-ms> (or 120 s went
// by), and prints "<count> <signals with arguments>".
#include <dbus/dbus.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: hv-notify-probe <expected> <quiet-ms>\n");
        return 2;
    }
    const long expected = std::strtol(argv[1], nullptr, 10);
    const auto quiet = std::chrono::milliseconds(std::strtol(argv[2], nullptr, 10));
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get(DBUS_BUS_SYSTEM, &error);
    if (bus == nullptr) {
        std::fprintf(stderr, "no bus: %s\n", error.message);
        return 1;
    }
    dbus_bus_add_match(bus,
                       "type='signal',sender='com.Halvermoot.StationServer',path='/com/Halvermoot/StationServer',"
                       "interface='com.Halvermoot.StationServer',member='Notify'",
                       &error);
    if (dbus_error_is_set(&error)) {
        std::fprintf(stderr, "no match: %s\n", error.message);
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(120);
    Clock::time_point last = Clock::now();
    long count = 0;
    long with_arguments = 0;
    while (Clock::now() < deadline && (count < expected || Clock::now() - last < quiet)) {
        if (!dbus_connection_read_write(bus, 100)) break;
        while (DBusMessage* message = dbus_connection_pop_message(bus)) {
            if (dbus_message_is_signal(message, "com.Halvermoot.StationServer", "Notify")) {
                ++count;
                if (std::strlen(dbus_message_get_signature(message)) != 0) ++with_arguments;
                last = Clock::now();
            }
            dbus_message_unref(message);
        }
    }
    std::printf("%ld %ld\n", count, with_arguments);
    return 0;
}
