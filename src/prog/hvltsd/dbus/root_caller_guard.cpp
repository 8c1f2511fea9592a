/*
 * Puts a uid check in front of chosen entries of a bus method table. The constructor keeps each
 * original slot and installs CallAsRoot in its place; CallAsRoot calls the kept slot only when the
 * bus names uid 0 as the sender. A C++ call that does not go through the table is not checked.
 */
#include "root_caller_guard.h"

#include "sys/log.h"

namespace {

constexpr const char* kAccessDenied = "org.freedesktop.DBus.Error.AccessDenied";

}  // namespace

std::optional<uid_t> bus_caller_uid(DBus::Connection& bus, const DBus::CallMessage& call, const char* service) {
    const char* sender = call.sender();
    if (sender == nullptr) return std::nullopt;
    try {
        return static_cast<uid_t>(bus.sender_unix_uid(sender));
    } catch (const DBus::Error& error) {
        HV_LOG(LOG_LEVEL_ERROR, "%s: uid of %s unknown: %s", service, sender, error.message());
    }
    return std::nullopt;
}

RootCallerGuard::RootCallerGuard(DBus::ObjectAdaptor& object, const char* service, DBus::MethodTable& methods,
                                 std::initializer_list<const char*> members)
    : object_(object), service_(service) {
    for (const char* member : members) {
        // Kept before it is overwritten. A name must stand only once in `members`: the second time
        // this would keep CallAsRoot itself, which would then call itself without end.
        guarded_[member] = methods[member];
        methods[member] = new DBus::Callback<RootCallerGuard, DBus::Message, const DBus::CallMessage&>(
            this, &RootCallerGuard::CallAsRoot);
    }
}

DBus::Message RootCallerGuard::CallAsRoot(const DBus::CallMessage& call) {
    // The bus tells who is calling; an answer it cannot give counts as refusal.
    const std::optional<uid_t> uid = bus_caller_uid(object_.conn(), call, service_);
    // An empty optional also compares unequal to 0, so an unknown caller is refused and logged as
    // -1.
    if (uid != 0) {
        HV_LOG(LOG_LEVEL_WARN, "%s.%s refused to uid %ld", service_, call.member(), uid ? static_cast<long>(*uid) : -1L);
        return DBus::ErrorMessage(call, kAccessDenied, "Only root may call this member");
    }
    return guarded_.at(call.member()).call(call);
}
