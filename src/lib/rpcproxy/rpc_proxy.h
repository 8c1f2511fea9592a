// The client of com.Halvermoot.TerminalServer for the link process, the PAM
// modules and hvsessionctl. Besides the plain calls it offers the ones a
// program inside a terminal session makes without knowing its station id
// (taken from DISPLAY). Errors of the bus reach the caller as DBus::Error;
// no caller may let one end its process.
#pragma once

#include <dbus-c++/dbus.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "terminal_server_proxy.h"

class RPCProxy : public com::Halvermoot::TerminalServer_proxy, public DBus::ObjectProxy {
public:
    // GetSessionId of this display number takes the name from DISPLAY.
    static constexpr int32_t kDisplayFromEnvironment = INT32_MIN;

    explicit RPCProxy(DBus::Connection& connection);

    using TerminalServer_proxy::ExtendedSessionUser;
    using TerminalServer_proxy::GetOneProgram;
    using TerminalServer_proxy::GetSessionId;
    using TerminalServer_proxy::GetSessionList;
    using TerminalServer_proxy::IsAutologin;
    using TerminalServer_proxy::SessionUser;
    using TerminalServer_proxy::USBMount;
    using TerminalServer_proxy::USBUmount;

    // Nothing is sent for id 0.
    void logout(uint32_t id);
    void disconnect(uint32_t id);
    // "" without a call for a null name.
    std::string GetOneProgram(const char* screenId);
    // The station of display ":N.0"; 0 without a call when DISPLAY is wanted but unset.
    uint32_t GetSessionId(int32_t displayNumber);
    // The user of DISPLAY's session; on the host's own display LOGNAME becomes
    // the console user instead.
    void SessionUser(const std::string& userName);
    std::string IsAutologin();
    void ExtendedSessionUser(const std::string& host, uint32_t port, const std::string& username,
                             const std::string& password, const std::string& application, const std::string& directory);

private:
    // The station of DISPLAY's session; 0 without a call when it is unset.
    uint32_t SessionOfDisplay();
};

// An RPCProxy on a private system-bus connection of its own, connected on
// first use: a failed connect throws and keeps nothing, so the next use tries
// again. A program's main (or a PAM module) builds one and hands it down.
class RPCClient {
public:
    RPCClient();
    ~RPCClient();
    RPCClient(const RPCClient&) = delete;
    RPCClient& operator=(const RPCClient&) = delete;

    RPCProxy& Proxy();

private:
    struct Connected;
    std::unique_ptr<Connected> connected_;
};

// A text for the bus: valid UTF-8 stays as it is, anything else is taken as
// ISO-8859-1 (libdbus ends the process on a string that is not UTF-8).
std::string rpc_bus_text(const std::string& text);
