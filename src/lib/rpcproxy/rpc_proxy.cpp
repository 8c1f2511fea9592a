/*
 * Calls the terminal server over the D-Bus system bus. RPCClient connects on the first use of
 * Proxy and keeps the connection for later calls. RPCProxy wraps the calls of
 * TerminalServer_proxy: it turns text into a form the bus accepts, finds the caller's session
 * through DISPLAY where needed, and skips calls that have no session to act on.
 */
#include "rpc_proxy.h"

#include <dbus/dbus.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "config/text_encoding.h"

namespace {

constexpr const char* kBusName = "com.Halvermoot.TerminalServer";
constexpr const char* kObjectPath = "/com/Halvermoot/TerminalServer";
constexpr const char* kDefaultSystemBus = "unix:path=/run/dbus/system_bus_socket";

// In a set-id program the caller's environment must not choose the bus.
const char* system_bus_address() {
    // secure_getenv returns null in a set-id program, which leads to the default address. An empty
    // value does the same.
    const char* address = secure_getenv("DBUS_SYSTEM_BUS_ADDRESS");
    return address != nullptr && *address != '\0' ? address : kDefaultSystemBus;
}

// The bus accepts nothing but Hello before the connection is registered.
DBus::Connection registered_connection(const char* address) {
    DBus::Connection connection(address, true);
    connection.register_bus();
    return connection;
}

// dbus-c++ wants a default dispatcher before any connection; it is never
// run, as every call waits for its own reply.
void set_default_dispatcher() {
    // Static, because default_dispatcher keeps a bare pointer to it. call_once lets several
    // threads arrive here together.
    static DBus::BusDispatcher dispatcher;
    static std::once_flag once;
    std::call_once(once, [] { DBus::default_dispatcher = &dispatcher; });
}

}  // namespace

// The order of the members matters: the proxy is built on the connection, so it must be
// constructed after it and destroyed before it.
struct RPCClient::Connected {
    DBus::Connection connection;
    RPCProxy proxy;
    explicit Connected(const char* address) : connection(registered_connection(address)), proxy(connection) {}
};

std::string rpc_bus_text(const std::string& text) {
    // D-Bus strings must be valid UTF-8 without zero bytes. c_str() is checked up to its first
    // zero, so the search for a zero is needed as well. Other text is cut there and converted from
    // Latin-1: a lone byte 0xE9 becomes C3 A9.
    if (dbus_validate_utf8(text.c_str(), nullptr) && text.find('\0') == std::string::npos) return text;
    return latin1_to_utf8(text.substr(0, text.find('\0')));
}

RPCClient::RPCClient() = default;
// Defined after Connected, as deleting it needs the full type.
RPCClient::~RPCClient() = default;

RPCProxy& RPCClient::Proxy() {
    if (connected_ == nullptr) {
        set_default_dispatcher();
        // If connecting throws, connected_ stays null and the next call tries again.
        connected_ = std::make_unique<Connected>(system_bus_address());
    }
    return connected_->proxy;
}

RPCProxy::RPCProxy(DBus::Connection& connection) : DBus::ObjectProxy(connection, kObjectPath, kBusName) {}

void RPCProxy::logout(uint32_t id) {
    if (id != 0) TerminalServer_proxy::logout(id);
}

void RPCProxy::disconnect(uint32_t id) {
    if (id != 0) TerminalServer_proxy::disconnect(id);
}

std::string RPCProxy::GetOneProgram(const char* screenId) {
    if (screenId == nullptr) return {};
    return TerminalServer_proxy::GetOneProgram(rpc_bus_text(screenId));
}

uint32_t RPCProxy::GetSessionId(int32_t displayNumber) {
    if (displayNumber == kDisplayFromEnvironment) return SessionOfDisplay();
    char name[256];
    // Display 12 becomes ":12.0".
    std::snprintf(name, sizeof name, ":%d.0", displayNumber);
    return TerminalServer_proxy::GetSessionId(name);
}

uint32_t RPCProxy::SessionOfDisplay() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr) return 0;
    return TerminalServer_proxy::GetSessionId(rpc_bus_text(display));
}

void RPCProxy::SessionUser(const std::string& userName) {
    // SessionOfDisplay returns 0 both without DISPLAY and for a display without a session.
    // Checking here keeps the LOGNAME fallback below to the second case.
    if (std::getenv("DISPLAY") == nullptr) return;
    const uint32_t id = SessionOfDisplay();
    if (id != 0) {
        TerminalServer_proxy::SessionUser(id, rpc_bus_text(userName));
        return;
    }
    if (const char* logname = std::getenv("LOGNAME")) TerminalServer_proxy::SessionUser(0, rpc_bus_text(logname));
}

std::string RPCProxy::IsAutologin() {
    const uint32_t id = SessionOfDisplay();
    return id != 0 ? TerminalServer_proxy::IsAutologin(id) : std::string{};
}

void RPCProxy::ExtendedSessionUser(const std::string& host, uint32_t port, const std::string& username,
                                   const std::string& password, const std::string& application,
                                   const std::string& directory) {
    const uint32_t id = SessionOfDisplay();
    // Without a session nothing is sent, the password included.
    if (id == 0) return;
    TerminalServer_proxy::ExtendedSessionUser(id, rpc_bus_text(host), port, rpc_bus_text(username),
                                              rpc_bus_text(password), rpc_bus_text(application),
                                              rpc_bus_text(directory));
}
