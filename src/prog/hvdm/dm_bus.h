// The daemon's side of com.Halvermoot.DisplayManager on the system bus.
#pragma once

#include <dbus/dbus.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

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
        for (;;) {
            if (!on_turn()) return;
            AnnounceEndedDisplays();
            if (!dbus_connection_read_write_dispatch(connection_, kDispatchWaitMs)) return;
        }
    }
    // In a new session process: lets go of the daemon's connection without
    // touching the socket that the daemon still uses.
    void ReleaseInChild();

private:
    // Signals interrupt the wait at once; this only bounds a missed wake-up.
    static constexpr int kDispatchWaitMs = 100;

    // Requests whose caller must be root wait here, answered in the order
    // they came. Their checks (a bus round trip each) are out up to this
    // many at once, so that one slow answer of the bus does not hold every
    // display start behind it.
    static constexpr size_t kCallerChecksOut = 8;
    struct Request {
        uint64_t number;
        DBusMessage* message;  // a reference of ours
        bool asked;            // its check is out or answered
        bool checked;
        bool root;
    };

    static DBusHandlerResult OnMessage(DBusConnection* connection, DBusMessage* message, void* self);
    void Queue(DBusMessage* message);
    // Sends the checks that may go out, then answers the requests at the
    // head whose check is in.
    void AskAndAnswer();
    bool AskWhoCalls(const Request& request);
    void OnCallerChecked(uint64_t number, DBusMessage* reply);
    // Handles a request and sends its reply.
    void Answer(DBusMessage* message, bool caller_is_root);
    DBusMessage* HandleStart(DBusMessage* message, bool remote_gui);
    DBusMessage* HandleStop(DBusMessage* message);
    DBusMessage* HandleList(DBusMessage* message);
    // Sends DisplayStopped for each display whose process has been reaped
    // since the last turn, unless its module sent it before it ended.
    void AnnounceEndedDisplays();
    void RemoveMatches(int count);

    struct WatchedDisplay {
        pid_t pid;
        int display;
    };

    DisplaySessions& sessions_;
    DBusConnection* connection_ = nullptr;
    bool registered_ = false;
    std::deque<Request> requests_;
    uint64_t next_request_ = 0;
    size_t checks_out_ = 0;
    // The sessions that ran at the last turn or started since.
    std::vector<WatchedDisplay> watched_;
};

// The event routine handed to every module: events 0 and 1 become the
// DisplayStarted and DisplayStopped signals, each sent on a connection of its
// own. A DisplayStopped that went out is marked, so that the service does
// not send it a second time (see AnnounceEndedDisplays).
void dm_event_handler(int event, char* display_id);
