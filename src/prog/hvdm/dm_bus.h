// The daemon's side of com.Halvermoot.DisplayManager on the system bus.
#pragma once

#include <dbus/dbus.h>

#include <atomic>

#include "dm_bus_names.h"
#include "dm_sessions.h"

class DisplayManagerService {
public:
    explicit DisplayManagerService(DisplaySessions& sessions);
    ~DisplayManagerService();
    DisplayManagerService(const DisplayManagerService&) = delete;
    DisplayManagerService& operator=(const DisplayManagerService&) = delete;

    // Connects, takes the name, adds the match rules and the object; false
    // (everything undone) on failure.
    bool Setup();
    // Dispatches until the connection ends or `on_turn` answers false;
    // `on_turn` runs before every wait, so recorded signals are acted on
    // between two messages.
    template <typename Turn>
    void Run(Turn on_turn) {
        while (on_turn() && dbus_connection_read_write_dispatch(connection_, kDispatchWaitMs)) {
        }
    }
    // In a new session process: lets go of the daemon's connection without
    // touching the socket that the daemon still uses.
    void ReleaseInChild();

private:
    // Signals interrupt the wait at once; this only bounds a missed wake-up.
    static constexpr int kDispatchWaitMs = 100;

    static DBusHandlerResult OnMessage(DBusConnection* connection, DBusMessage* message, void* self);
    DBusMessage* HandleStart(DBusMessage* message, bool remote_gui);
    DBusMessage* HandleStop(DBusMessage* message);
    bool CallerIsRoot(DBusMessage* message);
    void RemoveMatches(int count);

    DisplaySessions& sessions_;
    DBusConnection* connection_ = nullptr;
    bool registered_ = false;
};

// The event routine handed to every module: events 0 and 1 become the
// DisplayStarted and DisplayStopped signals, each sent on a connection of its own.
void dm_event_handler(int event, char* display_id);
