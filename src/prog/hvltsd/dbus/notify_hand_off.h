// The StationServer's Notify, raised on any thread and sent on the bus's
// main loop: each EmitNotify counts one event on an eventfd that the loop
// watches, and the loop sends one signal per counted event. Session events
// are raised by request-server readers and the reaper too, and the bus
// connection is served by the loop alone.
#pragma once

#include <dbus-c++/dbus.h>

#include <functional>
#include <memory>
#include <mutex>

#include "session/sessions.h"

class NotifyHandOff : public IStationNotifyTarget {
public:
    // `emit` sends one signal; it runs only on `loop`'s thread. Build and
    // Detach on that thread too.
    NotifyHandOff(DBus::DefaultMainLoop& loop, std::function<void()> emit);
    ~NotifyHandOff() override;
    NotifyHandOff(const NotifyHandOff&) = delete;
    NotifyHandOff& operator=(const NotifyHandOff&) = delete;

    // Any thread: one more signal to send.
    void EmitNotify() override;
    // Stops sending: events counted but not yet sent are dropped, later
    // ones ignored. Call before the emitter's object goes away.
    void Detach();

private:
    void OnReady(DBus::DefaultWatch& watch);

    int event_fd_ = -1;
    std::mutex lock_;  // guards watch_ and emit_ against a racing EmitNotify
    std::unique_ptr<DBus::DefaultWatch> watch_;
    std::function<void()> emit_;
};
