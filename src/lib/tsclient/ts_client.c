#include "ts_client.h"

#include <dbus/dbus-glib-lowlevel.h>
#include <dbus/dbus-glib.h>
#include <glib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ts_call_timeout.h"

static const char kBusName[] = "com.Halvermoot.TerminalServer";
static const char kObjectPath[] = "/com/Halvermoot/TerminalServer";
static const char kInterface[] = "com.Halvermoot.TerminalServer";

/* The shared system-bus connection, or NULL. GLib's type system needs no
 * g_type_init since 2.36. */
static DBusGConnection* system_bus(void) {
    GError* error = NULL;
    DBusGConnection* bus = dbus_g_bus_get(DBUS_BUS_SYSTEM, &error);
    if (bus == NULL) {
        g_clear_error(&error);
        return NULL;
    }
    /* libdbus would end the whole process (a display manager) when the bus
     * goes away. */
    dbus_connection_set_exit_on_disconnect(dbus_g_connection_get_connection(bus), FALSE);
    return bus;
}

static DBusGProxy* terminal_server(DBusGConnection* bus) {
    return dbus_g_proxy_new_for_name(bus, kBusName, kObjectPath, kInterface);
}

/* libdbus ends the process on a string that is not UTF-8: anything else is
 * taken as ISO-8859-1. The result is freed with g_free. */
static gchar* bus_text(const char* text) {
    if (g_utf8_validate(text, -1, NULL)) return g_strdup(text);
    gchar* converted = g_convert(text, -1, "UTF-8", "ISO-8859-1", NULL, NULL, NULL);
    return converted != NULL ? converted : g_strdup("");
}

/* Standard output is the caller's (a display manager's, or a number that a
 * tool prints): both kinds of failure go to standard error. */
static void report_call_error(GError* error) {
    if (error->domain == DBUS_GERROR && error->code == DBUS_GERROR_REMOTE_EXCEPTION) {
        fprintf(stderr, "Caught remote method exception %s: %s", dbus_g_error_get_name(error), error->message);
    } else {
        fprintf(stderr, "Error: %s\n", error->message);
    }
    g_error_free(error);
}

/* The bus itself answers for a name nobody owns: the daemon is not there. */
static bool names_no_daemon(const GError* error) {
    return g_error_matches(error, DBUS_GERROR, DBUS_GERROR_SERVICE_UNKNOWN) ||
           g_error_matches(error, DBUS_GERROR, DBUS_GERROR_NAME_HAS_NO_OWNER);
}

ts_outcome ts_query_session_id(const char* display, uint32_t* id) {
    *id = 0;
    if (display == NULL) return TS_OK;
    const size_t size = TS_DISPLAY_TEXT_SIZE(strlen(display));
    char* text = malloc(size);
    if (text == NULL || !ts_display_text(display, text, size)) {
        free(text);
        return TS_FAILED;
    }
    gchar* sent = bus_text(text);
    free(text);
    ts_outcome outcome = TS_NO_DAEMON;
    DBusGConnection* bus = system_bus();
    if (bus != NULL) {
        DBusGProxy* proxy = terminal_server(bus);
        GError* error = NULL;
        guint answer = 0;
        if (dbus_g_proxy_call_with_timeout(proxy, "GetSessionId", TS_CALL_TIMEOUT_MS, &error, G_TYPE_STRING, sent,
                                           G_TYPE_INVALID, G_TYPE_UINT, &answer, G_TYPE_INVALID)) {
            *id = answer;
            outcome = TS_OK;
        } else {
            outcome = names_no_daemon(error) ? TS_NO_DAEMON : TS_FAILED;
            report_call_error(error);
        }
        g_object_unref(proxy);
        dbus_g_connection_unref(bus);
    }
    g_free(sent);
    return outcome;
}

ts_outcome ts_query_current_session_id(uint32_t* id) { return ts_query_session_id(getenv("DISPLAY"), id); }

uint32_t ts_get_session_id(const char* display) {
    uint32_t id = 0;
    ts_query_session_id(display, &id);
    return id;
}

uint32_t ts_current_session_id(void) {
    uint32_t id = 0;
    ts_query_current_session_id(&id);
    return id;
}

char* ts_is_autologin(uint32_t session_id) {
    DBusGConnection* bus = system_bus();
    if (bus == NULL) return NULL;
    DBusGProxy* proxy = terminal_server(bus);
    GError* error = NULL;
    gchar* user = NULL;
    char* result = NULL;
    if (dbus_g_proxy_call_with_timeout(proxy, "IsAutologin", TS_CALL_TIMEOUT_MS, &error, G_TYPE_UINT, session_id,
                                       G_TYPE_INVALID, G_TYPE_STRING, &user, G_TYPE_INVALID)) {
        result = strdup(user != NULL ? user : "");
        g_free(user);
    } else {
        report_call_error(error);
    }
    g_object_unref(proxy);
    dbus_g_connection_unref(bus);
    return result;
}

/* The call leaves before this returns, so a process that ends right after
 * (a PAM program at log-out) still reaches the daemon. The daemon checks
 * who sent a call while it handles it, which fails once the sender has
 * left the bus: a ping, answered in order after the call, tells that the
 * daemon has taken it. Its answer is not needed, so a daemon that never
 * answers holds the caller only for TS_CALL_TIMEOUT_MS. */
static void send_and_flush(DBusGConnection* bus, DBusGProxy* proxy) {
    g_object_unref(proxy);
    dbus_g_connection_flush(bus);
    DBusGProxy* peer = dbus_g_proxy_new_for_name(bus, kBusName, kObjectPath, DBUS_INTERFACE_PEER);
    GError* error = NULL;
    dbus_g_proxy_call_with_timeout(peer, "Ping", TS_CALL_TIMEOUT_MS, &error, G_TYPE_INVALID, G_TYPE_INVALID);
    g_clear_error(&error);
    g_object_unref(peer);
    dbus_g_connection_unref(bus);
}

void ts_set_session_user(uint32_t session_id, const char* user) {
    if (user == NULL) return;
    DBusGConnection* bus = system_bus();
    if (bus == NULL) return;
    DBusGProxy* proxy = terminal_server(bus);
    gchar* sent = bus_text(user);
    dbus_g_proxy_call_no_reply(proxy, "SessionUser", G_TYPE_UINT, session_id, G_TYPE_STRING, sent, G_TYPE_INVALID);
    g_free(sent);
    send_and_flush(bus, proxy);
}

static void call_with_id(const char* method, uint32_t session_id) {
    DBusGConnection* bus = system_bus();
    if (bus == NULL) return;
    DBusGProxy* proxy = terminal_server(bus);
    dbus_g_proxy_call_no_reply(proxy, method, G_TYPE_UINT, session_id, G_TYPE_INVALID);
    send_and_flush(bus, proxy);
}

void ts_disconnect(uint32_t session_id) { call_with_id("disconnect", session_id); }

void ts_logout(uint32_t session_id) { call_with_id("logout", session_id); }
