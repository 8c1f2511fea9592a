// The display manager's DisplayStopped as the daemon hears it on its own bus
// connection: each one is handed to a handler on the loop that serves the
// connection. The bus policy lets only root send the signal: hvdm, and the
// process of a display telling of its own end.
#pragma once

#include <dbus-c++/dbus.h>

#include <functional>
#include <string>

class DisplayStopWatch {
public:
    using Handler = std::function<void(const std::string& display)>;

    // Subscribes `connection` to the signal; throws DBus::Error when the bus
    // refuses the subscription.
    DisplayStopWatch(DBus::Connection& connection, Handler on_stopped);
    ~DisplayStopWatch();
    DisplayStopWatch(const DisplayStopWatch&) = delete;
    DisplayStopWatch& operator=(const DisplayStopWatch&) = delete;

private:
    bool OnMessage(const DBus::Message& message);

    DBus::Connection& connection_;
    Handler on_stopped_;
    DBus::MessageSlot filter_;
};
