/*
 * Serves display sessions on the system bus and signals their start and end. A method call enters
 * through OnMessage, waits in requests_ until the bus has named the caller's user id, and is then
 * carried out by Answer in order of arrival. Signals come from dm_event_handler in a session's
 * process, or from AnnounceEndedDisplays when a session ended without its own; g_stop_sent keeps
 * the two from both announcing one end. The service must be constructed before sessions are
 * forked, since only later children inherit that memory, and Setup must succeed before calls can
 * arrive.
 */
#include "dm_bus.h"

#include <sys/mman.h>
#include <syslog.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <initializer_list>
#include <string>

#include "dm_introspect_data.h"

namespace {

// In this order; a failed set-up removes them in reverse.
const char* const kMatchRules[] = {
    "type='signal',interface='com.Halvermoot.DisplayManager'",
    "type='method_call',interface='com.Halvermoot.DisplayManager'",
    "type='method_return',interface='com.Halvermoot.DisplayManager'",
    "type='error',interface='com.Halvermoot.DisplayManager'",
};
constexpr int kMatchRuleCount = sizeof kMatchRules / sizeof kMatchRules[0];

// Owns a DBusError for one call.
struct BusError {
    // The name and message belong to the error, so they may be used only while this object lives.
    DBusError error;
    BusError() { dbus_error_init(&error); }
    ~BusError() { dbus_error_free(&error); }
    bool IsSet() const { return dbus_error_is_set(&error); }
};

// One byte per display number in memory shared with every session process,
// set there once the module has sent DisplayStopped itself; a process that
// ended without (killed, crashed) leaves it clear, and the daemon sends the
// signal for it. The module interface hands the event routine no context,
// hence a pointer for the whole file.
unsigned char* g_stop_sent = nullptr;

// The slot of a display text ":N"; -1 when it names no display of the table.
int slot_of(const char* display_id) {
    // The slot is the display number less kFirstDisplay, so the first display has slot 0. A lone
    // ":" fails because strtol moves nowhere, and ":12x" because text is left over.
    if (!display_id || display_id[0] != ':') return -1;
    char* end = nullptr;
    const long slot = strtol(display_id + 1, &end, 10) - DisplayTable::kFirstDisplay;
    if (end == display_id + 1 || *end != '\0' || slot < 0 || slot >= DisplayTable::kSlots) return -1;
    return static_cast<int>(slot);
}

// Runs in the session's process while the daemon may be reading the same byte, hence the atomic
// store. A text outside the table is ignored.
void mark_stop_sent(const char* display_id) {
    const int slot = slot_of(display_id);
    if (g_stop_sent && slot >= 0) __atomic_store_n(&g_stop_sent[slot], 1, __ATOMIC_RELEASE);
}

// Whether the display's module sent its DisplayStopped; clears the mark for
// the next session on that number.
bool take_stop_sent(int display) {
    const int slot = display - DisplayTable::kFirstDisplay;
    if (!g_stop_sent || slot < 0 || slot >= DisplayTable::kSlots) return false;
    // Reading and clearing are one step, so a mark set at the same moment is either returned now
    // or kept for the next call, never wiped unseen.
    return __atomic_exchange_n(&g_stop_sent[slot], 0, __ATOMIC_ACQ_REL) != 0;
}

bool send_display_signal(DBusConnection* connection, const char* name, const char* display_id) {
    // True means the signal was queued and flushed, not that anyone received it. The connection
    // stays the caller's.
    DBusMessage* signal = dbus_message_new_signal(kDmObjectPath, kDmInterface, name);
    if (!signal) {
        syslog(LOG_ERR, "Construction of signal %s has failed", name);
        return false;
    }
    bool sent = false;
    if (!dbus_message_append_args(signal, DBUS_TYPE_STRING, &display_id, DBUS_TYPE_INVALID)) {
        syslog(LOG_ERR, "Couldn't append DBUS_TYPE_STRING argument (no enough memory)");
    } else if (!dbus_connection_send(connection, signal, nullptr)) {
        syslog(LOG_ERR, "Adding a message to the outgoing message queue has failed");
    } else {
        // Sending only queues the message. dm_event_handler closes its connection right
        // afterwards, so an unflushed signal could be lost.
        dbus_connection_flush(connection);
        sent = true;
    }
    dbus_message_unref(signal);
    return sent;
}

}  // namespace

DisplayManagerService::DisplayManagerService(DisplaySessions& sessions) : sessions_(sessions) {
    // Anonymous shared memory starts zeroed, so every slot begins clear, and a fork shares it
    // instead of copying it.
    void* marks = mmap(nullptr, DisplayTable::kSlots, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (marks == MAP_FAILED) {
        // Then every ended display is announced here, its module's signal too.
        syslog(LOG_ERR, "No shared page for the display stop marks");
    } else {
        g_stop_sent = static_cast<unsigned char*>(marks);
    }
}

DisplayManagerService::~DisplayManagerService() {
    if (g_stop_sent) munmap(g_stop_sent, DisplayTable::kSlots);
    g_stop_sent = nullptr;
    // Drops the references Queue took for requests that never got an answer.
    for (const Request& request : requests_) dbus_message_unref(request.message);
    // Null when Setup could not connect or ReleaseInChild has already let go of the connection.
    if (!connection_) return;
    if (registered_) dbus_connection_unregister_object_path(connection_, kDmObjectPath);
    // A private connection has to be closed before its last reference goes; dropping the reference
    // alone is an error in libdbus.
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
}

// Connects, takes the name, adds the match rules and registers the object path. A failure undoes
// the rules and the name where they were taken, while the connection itself is left to the
// destructor.
bool DisplayManagerService::Setup() {
    BusError bus;
    connection_ = dbus_bus_get_private(DBUS_BUS_SYSTEM, &bus.error);
    if (!connection_) {
        syslog(LOG_ERR, "Failed to connect to the system bus: %s", bus.IsSet() ? bus.error.message : "");
        return false;
    }
    // By default libdbus ends the process when the bus goes away, which would take the daemon with
    // it.
    dbus_connection_set_exit_on_disconnect(connection_, FALSE);

    // One BusError serves every call here because libdbus wants it unset on entry, and each
    // failure that sets it returns at once.
    int answer = dbus_bus_request_name(connection_, kDmBusName, DBUS_NAME_FLAG_DO_NOT_QUEUE, &bus.error);
    if (bus.IsSet()) {
        syslog(LOG_ERR, "Failed to register name on bus: %s", bus.error.message);
        return false;
    }
    // With DO_NOT_QUEUE a taken name is reported instead of waited for. It is not fatal: the
    // connection still has its unique name.
    if (answer != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER && answer != DBUS_REQUEST_NAME_REPLY_ALREADY_OWNER) {
        syslog(LOG_WARNING, "The name %s has another owner; serving without it", kDmBusName);
    }

    for (int i = 0; i < kMatchRuleCount; ++i) {
        dbus_bus_add_match(connection_, kMatchRules[i], &bus.error);
        if (bus.IsSet()) {
            syslog(LOG_ERR, "Failed to register add match: %s", kMatchRules[i]);
            // The failed rule was never added: if rule 2 fails, rules 1 and 0 are removed.
            RemoveMatches(i);
            return false;
        }
    }
    static const DBusObjectPathVTable vtable = {nullptr, &DisplayManagerService::OnMessage, nullptr, nullptr, nullptr,
                                                nullptr};
    // The object's address is handed to libdbus and comes back as OnMessage's data, so the service
    // must not move while it is registered.
    if (!dbus_connection_register_object_path(connection_, kDmObjectPath, &vtable, this)) {
        syslog(LOG_ERR, "Failed to register object path: %s", kDmObjectPath);
        RemoveMatches(kMatchRuleCount);
        return false;
    }
    registered_ = true;
    return true;
}

// Gives up the bus name as well, so the call matters even with a count of 0. The null error keeps
// libdbus from waiting for answers about the rules.
void DisplayManagerService::RemoveMatches(int count) {
    for (int i = count - 1; i >= 0; --i) dbus_bus_remove_match(connection_, kMatchRules[i], nullptr);
    dbus_bus_release_name(connection_, kDmBusName, nullptr);
}

void DisplayManagerService::ReleaseInChild() {
    if (!connection_) return;
    // Closing only closes this process's copy of the socket; the daemon's
    // connection goes on. The child must never read or write on it.
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
    // Makes the destructor in the child leave the bus alone.
    connection_ = nullptr;
    // Frees libdbus's global state, which requires that the connection has been let go first.
    dbus_shutdown();
}

// The extra reference keeps the message alive after OnMessage returns, until it is answered or the
// service is destroyed. The number identifies the request when the bus replies later.
void DisplayManagerService::Queue(DBusMessage* message) {
    requests_.push_back({next_request_++, dbus_message_ref(message), false, false, false});
    AskAndAnswer();
}

// First asks about new callers, with at most kCallerChecksOut questions open, then answers from
// the front as far as the checks are done. With A, B and C queued, an early result for B waits;
// once A's arrives, A and B are answered and C stays. A start and a later stop therefore keep
// their order.
void DisplayManagerService::AskAndAnswer() {
    for (Request& request : requests_) {
        if (checks_out_ >= kCallerChecksOut) break;
        if (request.asked) continue;
        request.asked = true;
        if (AskWhoCalls(request)) {
            ++checks_out_;
        } else {
            // The root flag is still false, so Answer denies access, but only when the request's
            // turn comes.
            request.checked = true;  // nobody to ask about: refused
        }
    }
    while (!requests_.empty() && requests_.front().checked) {
        // A copy, because pop_front destroys the element. The message reference passes to the copy
        // and is dropped after the answer.
        const Request request = requests_.front();
        requests_.pop_front();
        Answer(request.message, request.root);
        dbus_message_unref(request.message);
    }
}

// Asks without blocking. True promises a later call of OnCallerChecked; on false the request
// counts as checked and no open question is recorded.
bool DisplayManagerService::AskWhoCalls(const Request& request) {
    struct Asked {
        DisplayManagerService* service;
        uint64_t number;
    };
    const char* sender = dbus_message_get_sender(request.message);
    if (!sender) return false;
    DBusMessage* call =
        dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "GetConnectionUnixUser");
    if (!call) return false;
    // Stays null when the connection is down, although the send still reports success, so it is
    // tested as well.
    DBusPendingCall* pending = nullptr;
    // The bus always answers, also for a caller that has gone.
    const bool sent = dbus_message_append_args(call, DBUS_TYPE_STRING, &sender, DBUS_TYPE_INVALID) &&
                      dbus_connection_send_with_reply(connection_, call, &pending, DBUS_TIMEOUT_INFINITE) && pending;
    dbus_message_unref(call);
    if (!sent) return false;
    // Carries the request's number, not its address, as the queue may change before the answer.
    // Once the notify function is set, libdbus owns this object and deletes it through the
    // function given.
    auto* asked = new Asked{this, request.number};
    const auto on_answer = [](DBusPendingCall* answered, void* data) {
        const Asked* who = static_cast<const Asked*>(data);
        // Stealing hands the reply over to this function, which must drop it after use.
        DBusMessage* reply = dbus_pending_call_steal_reply(answered);
        who->service->OnCallerChecked(who->number, reply);
        if (reply) dbus_message_unref(reply);
    };
    const bool watched =
        dbus_pending_call_set_notify(pending, on_answer, asked, [](void* data) { delete static_cast<Asked*>(data); });
    if (!watched) {
        // The notify function was not set, so the object is still ours, and the call is cancelled
        // because nobody would handle its answer.
        delete asked;
        dbus_pending_call_cancel(pending);
    }
    dbus_pending_call_unref(pending);  // the connection keeps it until the answer
    return watched;
}

// Takes the bus's answer for one request, frees its place among the open questions and moves the
// queue on.
void DisplayManagerService::OnCallerChecked(uint64_t number, DBusMessage* reply) {
    --checks_out_;
    // Starts as a user other than root. An error reply, as for a caller that has gone, leaves
    // answered false, so the request is refused in either case.
    dbus_uint32_t uid = 1;
    const bool answered = reply && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN &&
                          dbus_message_get_args(reply, nullptr, DBUS_TYPE_UINT32, &uid, DBUS_TYPE_INVALID);
    for (Request& request : requests_) {
        if (request.number != number) continue;
        request.checked = true;
        request.root = answered && uid == 0;
    }
    // The freed place lets the next caller be asked about, and the front of the queue may now be
    // ready.
    AskAndAnswer();
}

DBusMessage* DisplayManagerService::HandleStart(DBusMessage* message, bool remote_gui) {
    const char* device = nullptr;
    const char* device_id = nullptr;
    const char* session_id = nullptr;
    // Stays null for the remote GUI call, which has three arguments instead of four; Start
    // receives the null.
    const char* mode = nullptr;
    BusError bus;
    // The strings point into the message and must not be freed.
    bool read =
        remote_gui ? dbus_message_get_args(message, &bus.error, DBUS_TYPE_STRING, &device, DBUS_TYPE_STRING, &device_id,
                                           DBUS_TYPE_STRING, &session_id, DBUS_TYPE_INVALID)
                   : dbus_message_get_args(message, &bus.error, DBUS_TYPE_STRING, &device, DBUS_TYPE_STRING, &device_id,
                                           DBUS_TYPE_STRING, &session_id, DBUS_TYPE_STRING, &mode, DBUS_TYPE_INVALID);
    if (!read) {
        syslog(LOG_ERR, "%s handler has failed: %s", remote_gui ? "StartDisplay_RemoteGUI" : "StartDisplay",
               bus.error.message);
        return dbus_message_new_error(message, bus.error.name, bus.error.message);
    }
    int display = sessions_.Start(device, device_id, session_id, mode);
    // Only positive numbers are displays, so zero and below both mean that the start failed.
    if (display <= 0) {
        syslog(LOG_ERR, "Abstract start() routine of gdm-module returned NULL (%s)",
               remote_gui ? "send_start_remote_gui_cmd" : "send_start_cmd");
        return dbus_message_new_error(message, kDmStartFailedError, kDmStartFailedMessage);
    }
    // The process is noted at once. AnnounceEndedDisplays refreshes its list only at the end of a
    // pass, so a session that started and ended between two passes would otherwise go unnoticed.
    auto started = std::find_if(sessions_.Sessions().begin(), sessions_.Sessions().end(),
                                [display](const dm_session& s) { return s.display == display; });
    if (started != sessions_.Sessions().end()) watched_.push_back({started->pid, display});
    std::string display_id = display_id_of(display);
    const char* text = display_id.c_str();
    DBusMessage* reply = dbus_message_new_method_return(message);
    if (reply) dbus_message_append_args(reply, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
    return reply;
}

DBusMessage* DisplayManagerService::HandleStop(DBusMessage* message) {
    const char* display_id = nullptr;
    BusError bus;
    if (!dbus_message_get_args(message, &bus.error, DBUS_TYPE_STRING, &display_id, DBUS_TYPE_INVALID)) {
        syslog(LOG_ERR, "StopDisplay handler has failed: %s", bus.error.message);
        return dbus_message_new_error(message, bus.error.name, bus.error.message);
    }
    // The answer carries no arguments and only says that Stop returned; an exception from it is
    // turned into an error reply in Answer.
    sessions_.Stop(display_id);
    return dbus_message_new_method_return(message);
}

DBusMessage* DisplayManagerService::HandleList(DBusMessage* message) {
    std::vector<int> displays;
    for (const dm_session& session : sessions_.Sessions()) displays.push_back(session.display);
    // Sorted as numbers, because as text 10 would come before 9.
    std::sort(displays.begin(), displays.end());
    std::vector<std::string> ids;
    for (int display : displays) ids.push_back(display_id_of(display));
    // The pointers refer to strings inside ids, so they are taken only after ids has stopped
    // growing, which could move the strings.
    std::vector<const char*> texts;
    for (const std::string& id : ids) texts.push_back(id.c_str());
    // libdbus wants the address of an array pointer even for no elements, and an empty vector's
    // data() may be null.
    const char* none = nullptr;
    const char** array = texts.empty() ? &none : texts.data();
    DBusMessage* reply = dbus_message_new_method_return(message);
    if (reply && !dbus_message_append_args(reply, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &array,
                                           static_cast<int>(texts.size()), DBUS_TYPE_INVALID)) {
        dbus_message_unref(reply);
        reply = nullptr;
    }
    return reply;
}

// Compares the sessions noted earlier with those running now and signals the end of each one that
// vanished unannounced. The list is then rebuilt, so each ended session is considered once.
void DisplayManagerService::AnnounceEndedDisplays() {
    const std::vector<dm_session>& running = sessions_.Sessions();
    for (const WatchedDisplay& watched : watched_) {
        // Matched by process, since a display number can already belong to another session. If
        // process 100 on display 5 has ended and process 200 now holds 5, the first still counts
        // as ended but gets no signal.
        auto same_process = [&](const dm_session& s) { return s.pid == watched.pid; };
        if (std::any_of(running.begin(), running.end(), same_process)) continue;
        // Comes before the test for a newer session, so that the old session's mark is cleared
        // even when the number is in use again.
        if (take_stop_sent(watched.display)) continue;  // its module has told the bus
        // A newer session holds the number already: a signal now would end that one.
        auto same_number = [&](const dm_session& s) { return s.display == watched.display; };
        if (std::any_of(running.begin(), running.end(), same_number)) continue;
        const std::string display_id = display_id_of(watched.display);
        if (send_display_signal(connection_, "DisplayStopped", display_id.c_str())) {
            syslog(LOG_INFO, "Session %d ended without its module's DisplayStopped: sent for it", watched.display);
        }
    }
    watched_.clear();
    for (const dm_session& session : running) watched_.push_back({session.pid, session.display});
}

DBusHandlerResult DisplayManagerService::OnMessage(DBusConnection*, DBusMessage* message, void* data) {
    auto* self = static_cast<DisplayManagerService*>(data);
    // A session's module says its start has ended: a stop that came while it
    // started is carried out again. Only root may send it (bus policy), and
    // all it can cause is one more SIGTERM to a display being stopped.
    const char* started = nullptr;
    if (dbus_message_is_signal(message, kDmInterface, "DisplayStarted") &&
        dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &started, DBUS_TYPE_INVALID)) {
        // libdbus calls this function, so an exception must not leave it, and this path does not
        // go through Answer.
        try {
            self->sessions_.Started(started);
        } catch (const std::exception& error) {
            syslog(LOG_ERR, "DisplayStarted of %s: %s", started, error.what());
        }
        // The signal is only observed, so other handlers on the connection may still see it.
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
    if (dbus_message_is_method_call(message, DBUS_INTERFACE_INTROSPECTABLE, "Introspect")) {
        // Needs no caller check, so it is answered at once, ahead of any queued requests.
        self->Answer(message, false);  // open to all
        return DBUS_HANDLER_RESULT_HANDLED;
    }
    for (const char* member : {"StartDisplay", "StartDisplay_RemoteGUI", "StopDisplay", "ListDisplays"}) {
        if (!dbus_message_is_method_call(message, kDmInterface, member)) continue;
        self->Queue(message);
        // Claimed as handled although the answer comes later; otherwise libdbus would reply with
        // an unknown method error itself.
        return DBUS_HANDLER_RESULT_HANDLED;
    }
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

// Picks the handler by member name, turns an exception into an error reply and sends the result.
// The message remains the caller's; the reply is released here.
void DisplayManagerService::Answer(DBusMessage* message, bool caller_is_root) {
    bool start_remote = dbus_message_is_method_call(message, kDmInterface, "StartDisplay_RemoteGUI");
    bool start = dbus_message_is_method_call(message, kDmInterface, "StartDisplay");
    bool stop = dbus_message_is_method_call(message, kDmInterface, "StopDisplay");
    bool list = dbus_message_is_method_call(message, kDmInterface, "ListDisplays");
    bool introspect = dbus_message_is_method_call(message, DBUS_INTERFACE_INTROSPECTABLE, "Introspect");
    DBusMessage* reply = nullptr;
    try {
        if (!introspect && !caller_is_root) {
            // The bus policy already keeps others out; this holds if it is changed.
            reply =
                dbus_message_new_error(message, DBUS_ERROR_ACCESS_DENIED, "Only root may list, start or stop displays");
        } else if (start_remote || start) {
            reply = HandleStart(message, start_remote);
        } else if (stop) {
            reply = HandleStop(message);
        } else if (list) {
            reply = HandleList(message);
        } else {
            // What remains is Introspect, as OnMessage passes on no other members.
            reply = dbus_message_new_method_return(message);
            if (reply) dbus_message_append_args(reply, DBUS_TYPE_STRING, &kDmIntrospectData, DBUS_TYPE_INVALID);
        }
    } catch (const std::exception& error) {
        // Nothing may unwind into the bus library's C frames.
        syslog(LOG_ERR, "%s failed: %s", dbus_message_get_member(message), error.what());
        // A start that throws gives the same error name and text as one that returns no display,
        // so callers see one kind of failure.
        reply = dbus_message_new_error(message, start || start_remote ? kDmStartFailedError : DBUS_ERROR_FAILED,
                                       start || start_remote ? kDmStartFailedMessage : "Request failed");
    }
    // The handlers return null only when a reply could not be built, so there is nothing to send.
    if (!reply) {
        syslog(LOG_ERR, "No memory for the answer to %s", dbus_message_get_member(message));
        return;
    }
    dbus_uint32_t serial = 0;
    if (!dbus_connection_send(connection_, reply, &serial)) {
        syslog(LOG_ERR, "Handler request message sending has failed (serial: %d)", static_cast<int>(serial));
    }
    dbus_connection_flush(connection_);
    dbus_message_unref(reply);
}

// Turns a session event into a bus signal; events other than started and stopped are only logged.
void dm_event_handler(int event, char* display_id) {
    const char* name = event == DM_EVENT_STARTED   ? "DisplayStarted"
                       : event == DM_EVENT_STOPPED ? "DisplayStopped"
                                                   : nullptr;
    if (!name) {
        syslog(LOG_DEBUG, "Session %s, event %d", display_id ? display_id : "", event);
        return;
    }
    // libdbus aborts the process on text that is not UTF-8.
    if (!display_id || !dbus_validate_utf8(display_id, nullptr)) {
        syslog(LOG_ERR, "Construction of signal %s has failed", name);
        return;
    }
    // A connection of its own, because ReleaseInChild gives up the daemon's copy in the child.
    DBusConnection* connection = dbus_bus_get_private(DBUS_BUS_SYSTEM, nullptr);
    if (!connection) return;
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    // Marked only after the signal went out. If sending fails the slot stays clear, and the daemon
    // announces the end in AnnounceEndedDisplays.
    if (send_display_signal(connection, name, display_id) && event == DM_EVENT_STOPPED) mark_stop_sent(display_id);
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}
