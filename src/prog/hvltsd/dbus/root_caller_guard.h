// The daemon's own check of who calls a bus member that changes host state:
// root only. The bus policy says the same; this holds when a policy file is
// missing or widened.
#pragma once

#include <dbus-c++/dbus.h>

#include <sys/types.h>

#include <initializer_list>
#include <map>
#include <optional>
#include <string>

// The uid the bus gives for the sender of `call`; none when it cannot tell
// (logged, naming `service`).
std::optional<uid_t> bus_caller_uid(DBus::Connection& bus, const DBus::CallMessage& call, const char* service);

class RootCallerGuard {
public:
    // Puts the check in front of the entries of `methods` named in
    // `members`. `object` owns `methods` and the guard; `service` names it
    // in the log.
    RootCallerGuard(DBus::ObjectAdaptor& object, const char* service, DBus::MethodTable& methods,
                    std::initializer_list<const char*> members);
    RootCallerGuard(const RootCallerGuard&) = delete;
    RootCallerGuard& operator=(const RootCallerGuard&) = delete;

private:
    DBus::Message CallAsRoot(const DBus::CallMessage& call);

    DBus::ObjectAdaptor& object_;
    const char* service_;
    std::map<std::string, DBus::Slot<DBus::Message, const DBus::CallMessage&>> guarded_;
};
