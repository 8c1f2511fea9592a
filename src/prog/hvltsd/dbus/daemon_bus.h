// The daemon's place on the system bus: one connection that owns the three
// names. The bus may restart under a running daemon; the connection is then
// lost, and a new one must take the names again. The services hold no state
// of their own (it is all in the session list and the settings files), so
// they are simply made again on the new connection.
#pragma once

#include <dbus-c++/dbus.h>

#include <chrono>

// The status of a daemon that could not keep its names.
constexpr int kBusNameNotOwned = 1;
// The status of a daemon that the bus refused at start.
constexpr int kBusStartRefused = 2;

// Logs why the bus refused the daemon's start (the error's name and
// message: a missing policy, for instance, shows as AccessDenied) and a
// FAULT line, then throws NError(kBusStartRefused) so that the daemon
// ends through its orderly stop.
[[noreturn]] void throw_bus_start_failure(const DBus::Error& error);

// A new connection to the system bus, served by `dispatcher`'s loop.
// Throws DBus::Error when the bus cannot be reached.
DBus::Connection connect_system_bus(DBus::BusDispatcher& dispatcher);

// Asks for the three names without queueing behind another owner; the
// first that is not ours, or null when all are. Throws DBus::Error when
// the bus does not answer.
const char* first_name_not_owned(DBus::Connection& bus);

// Looks every `interval` on `dispatcher`'s loop whether `connection` has
// been lost; the loop's turns are bounded by the interval, so a loop that
// turns while !Lost() ends soon after the loss.
class BusLossWatch {
public:
    BusLossWatch(DBus::Connection& connection, DBus::BusDispatcher& dispatcher, std::chrono::milliseconds interval);
    BusLossWatch(const BusLossWatch&) = delete;
    BusLossWatch& operator=(const BusLossWatch&) = delete;

    bool Lost() const { return lost_; }

private:
    void Check(DBus::DefaultTimeout& timer);

    DBus::Connection& connection_;
    DBus::DefaultTimeout timer_;
    bool lost_ = false;
};

struct BusRetryPauses {
    std::chrono::milliseconds first{500};
    std::chrono::milliseconds longest{std::chrono::seconds(30)};
};

// Connects again, on `dispatcher`, until the daemon owns its three names on
// the new connection: the daemon's clients wait for them, and a daemon that
// ended would not come back without the bus either. The pause between tries
// starts at `pauses.first` and doubles up to `pauses.longest`; a line is
// logged when the state changes, not on every try. Throws NError, after a
// FAULT line, when another process owns one of the names.
DBus::Connection reconnect_bus(DBus::BusDispatcher& dispatcher, const BusRetryPauses& pauses = {});
