// The daemon's com.Halvermoot.TerminalServer object: what session programs,
// PAM modules and the udev helper ask of the terminal they run on.
#pragma once

#include <dbus-c++/dbus.h>
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dbus/no_introspection.h"
#include "dbus/root_caller_guard.h"
#include "terminal_server_adaptor.h"

class UsbMountManager;

class Session;

namespace com::Halvermoot {

struct TerminalServerSettings {
    // The host's shutdown tool; empty: "/usr/sbin/shutdown" when it exists,
    // else "/sbin/shutdown".
    std::string shutdown_tool;
};

// Serves its own interface only: Introspect gets UnknownMethod, as any
// member that is not in the interface does.
class TerminalServer : public TerminalServer_adaptor, public DBus::ObjectAdaptor, public NoIntrospection {
public:
    TerminalServer(DBus::Connection& connection, UsbMountManager& usb_mounts, TerminalServerSettings settings = {});
    ~TerminalServer() override;

    std::vector<std::string> GetSessionList(const std::string& userName, const std::string& sessionType) override;
    void SessionUser(const uint32_t& sessionId, const std::string& userName) override;
    std::string IsAutologin(const uint32_t& sessionId) override;
    std::string USBMount(const std::string& devicePath, const std::string& sysUSBPath, const std::string& label,
                         const std::string& fileSystem) override;
    void USBUmount(const std::string& userName, const std::string& devicePath) override;
    uint32_t GetSessionId(const std::string& screenId) override;
    std::string GetOneProgram(const std::string& screenId) override;
    void ExtendedSessionUser(const uint32_t& sessionId, const std::string& host, const uint32_t& port,
                             const std::string& username, const std::string& password, const std::string& application,
                             const std::string& directory) override;
    void disconnect(const uint32_t& id) override;
    void logout(const uint32_t& id) override;
    void shutdown() override;
    void restart() override;

private:
    // Who asks one of the session look-ups, taken from the bus for the call
    // being served (the dispatcher serves one call at a time).
    struct Asker {
        std::optional<uid_t> uid;  // none: the bus could not tell
        bool refused = false;      // set by the look-up; the caller then gets AccessDenied
    };

    DBus::Message AnswerAsker(const DBus::CallMessage& call);
    // Root asks about every session; anyone else only about a session whose
    // user it is.
    bool MayAskAbout(Session& session);
    // Whether a look-up answers about `session` (null: none found); when
    // not, a caller other than root is refused by AnswerAsker.
    bool AnswersAbout(Session* session);
    void RunShutdownTool(const char* mode);

    UsbMountManager& usb_mounts_;
    TerminalServerSettings settings_;
    // Members that change the host's state serve root only.
    RootCallerGuard guard_;
    std::map<std::string, DBus::Slot<DBus::Message, const DBus::CallMessage&>> lookups_;
    std::optional<Asker> asker_;
};

}  // namespace com::Halvermoot
