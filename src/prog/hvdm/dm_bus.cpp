#include "dm_bus.h"

#include <syslog.h>

#include <exception>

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
    DBusError error;
    BusError() { dbus_error_init(&error); }
    ~BusError() { dbus_error_free(&error); }
    bool IsSet() const { return dbus_error_is_set(&error); }
};

}  // namespace

DisplayManagerService::DisplayManagerService(DisplaySessions& sessions) : sessions_(sessions) {}

DisplayManagerService::~DisplayManagerService() {
    if (!connection_) return;
    if (registered_) dbus_connection_unregister_object_path(connection_, kDmObjectPath);
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
}

bool DisplayManagerService::Setup() {
    BusError bus;
    connection_ = dbus_bus_get_private(DBUS_BUS_SYSTEM, &bus.error);
    if (!connection_) {
        syslog(LOG_ERR, "Failed to connect to the system bus: %s", bus.IsSet() ? bus.error.message : "");
        return false;
    }
    dbus_connection_set_exit_on_disconnect(connection_, FALSE);

    int answer = dbus_bus_request_name(connection_, kDmBusName, DBUS_NAME_FLAG_DO_NOT_QUEUE, &bus.error);
    if (bus.IsSet()) {
        syslog(LOG_ERR, "Failed to register name on bus: %s", bus.error.message);
        return false;
    }
    if (answer != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER && answer != DBUS_REQUEST_NAME_REPLY_ALREADY_OWNER) {
        syslog(LOG_WARNING, "The name %s has another owner; serving without it", kDmBusName);
    }

    for (int i = 0; i < kMatchRuleCount; ++i) {
        dbus_bus_add_match(connection_, kMatchRules[i], &bus.error);
        if (bus.IsSet()) {
            syslog(LOG_ERR, "Failed to register add match: %s", kMatchRules[i]);
            RemoveMatches(i);
            return false;
        }
    }
    static const DBusObjectPathVTable vtable = {nullptr, &DisplayManagerService::OnMessage, nullptr, nullptr, nullptr,
                                                nullptr};
    if (!dbus_connection_register_object_path(connection_, kDmObjectPath, &vtable, this)) {
        syslog(LOG_ERR, "Failed to register object path: %s", kDmObjectPath);
        RemoveMatches(kMatchRuleCount);
        return false;
    }
    registered_ = true;
    return true;
}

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
    connection_ = nullptr;
    dbus_shutdown();
}

bool DisplayManagerService::CallerIsRoot(DBusMessage* message) {
    const char* sender = dbus_message_get_sender(message);
    if (!sender) return false;
    BusError bus;
    unsigned long uid = dbus_bus_get_unix_user(connection_, sender, &bus.error);
    return !bus.IsSet() && uid == 0;
}

DBusMessage* DisplayManagerService::HandleStart(DBusMessage* message, bool remote_gui) {
    const char* device = nullptr;
    const char* device_id = nullptr;
    const char* session_id = nullptr;
    const char* mode = nullptr;
    BusError bus;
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
    if (display <= 0) {
        syslog(LOG_ERR, "Abstract start() routine of gdm-module returned NULL (%s)",
               remote_gui ? "send_start_remote_gui_cmd" : "send_start_cmd");
        return dbus_message_new_error(message, kDmStartFailedError, kDmStartFailedMessage);
    }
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
    sessions_.Stop(display_id);
    return dbus_message_new_method_return(message);
}

DBusHandlerResult DisplayManagerService::OnMessage(DBusConnection* connection, DBusMessage* message, void* data) {
    auto* self = static_cast<DisplayManagerService*>(data);
    bool start_remote = dbus_message_is_method_call(message, kDmInterface, "StartDisplay_RemoteGUI");
    bool start = dbus_message_is_method_call(message, kDmInterface, "StartDisplay");
    bool stop = dbus_message_is_method_call(message, kDmInterface, "StopDisplay");
    bool introspect = dbus_message_is_method_call(message, DBUS_INTERFACE_INTROSPECTABLE, "Introspect");
    if (!start_remote && !start && !stop && !introspect) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;

    DBusMessage* reply = nullptr;
    try {
        if (!introspect && !self->CallerIsRoot(message)) {
            // The bus policy already keeps others out; this holds if it is changed.
            reply = dbus_message_new_error(message, DBUS_ERROR_ACCESS_DENIED, "Only root may start or stop displays");
        } else if (start_remote || start) {
            reply = self->HandleStart(message, start_remote);
        } else if (stop) {
            reply = self->HandleStop(message);
        } else {
            reply = dbus_message_new_method_return(message);
            if (reply) dbus_message_append_args(reply, DBUS_TYPE_STRING, &kDmIntrospectData, DBUS_TYPE_INVALID);
        }
    } catch (const std::exception& error) {
        // Nothing may unwind into the bus library's C frames.
        syslog(LOG_ERR, "%s failed: %s", dbus_message_get_member(message), error.what());
        reply = dbus_message_new_error(message, start || start_remote ? kDmStartFailedError : DBUS_ERROR_FAILED,
                                       start || start_remote ? kDmStartFailedMessage : "Request failed");
    }
    if (!reply) return DBUS_HANDLER_RESULT_NEED_MEMORY;
    dbus_uint32_t serial = 0;
    if (!dbus_connection_send(connection, reply, &serial)) {
        syslog(LOG_ERR, "Handler request message sending has failed (serial: %d)", static_cast<int>(serial));
    }
    dbus_connection_flush(connection);
    dbus_message_unref(reply);
    return DBUS_HANDLER_RESULT_HANDLED;
}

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
    DBusConnection* connection = dbus_bus_get_private(DBUS_BUS_SYSTEM, nullptr);
    if (!connection) return;
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    if (DBusMessage* signal = dbus_message_new_signal(kDmObjectPath, kDmInterface, name)) {
        if (!dbus_message_append_args(signal, DBUS_TYPE_STRING, &display_id, DBUS_TYPE_INVALID)) {
            syslog(LOG_ERR, "Couldn't append DBUS_TYPE_STRING argument (no enough memory)");
        } else if (!dbus_connection_send(connection, signal, nullptr)) {
            syslog(LOG_ERR, "Adding a message to the outgoing message queue has failed");
        } else {
            dbus_connection_flush(connection);
        }
        dbus_message_unref(signal);
    } else {
        syslog(LOG_ERR, "Construction of signal %s has failed", name);
    }
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}
