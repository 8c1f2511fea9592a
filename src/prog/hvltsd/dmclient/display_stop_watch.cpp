/*
 * Two registrations on one connection work together: a match rule has the bus send the signal
 * here, and a filter picks it out of the incoming messages and passes its text to the handler. The
 * filter goes in before the rule and comes out after it, so a signal the rule brings in finds it
 * in place.
 */
#include "display_stop_watch.h"

#include <dbus/dbus.h>

#include <exception>
#include <string>
#include <utility>

#include "dm_bus_names.h"
#include "dm_client_log.h"

namespace {

constexpr const char* kStoppedMember = "DisplayStopped";

std::string stopped_rule() {
    return std::string("type='signal',interface='") + kDmInterface + "',member='" + kStoppedMember + "',path='" +
           kDmObjectPath + "'";
}

}  // namespace

DisplayStopWatch::DisplayStopWatch(DBus::Connection& connection, Handler on_stopped)
    : connection_(connection), on_stopped_(std::move(on_stopped)) {
    filter_ = new DBus::Callback<DisplayStopWatch, bool, const DBus::Message&>(this, &DisplayStopWatch::OnMessage);
    connection_.add_filter(filter_);
    try {
        connection_.add_match(stopped_rule().c_str());
    } catch (...) {
        // No destructor runs when a constructor throws, and the filter points at this object, so
        // it must come off here.
        connection_.remove_filter(filter_);
        throw;
    }
}

DisplayStopWatch::~DisplayStopWatch() {
    // A lost connection has no subscription left to end, and must not be waited on.
    if (connection_.connected()) connection_.remove_match(stopped_rule().c_str(), false);
    connection_.remove_filter(filter_);
}

bool DisplayStopWatch::OnMessage(const DBus::Message& message) {
    if (!message.is_signal(kDmInterface, kStoppedMember)) return false;
    DBus::MessageIter args = message.reader();
    if (args.type() != DBUS_TYPE_STRING) return false;
    const std::string display = args.get_string();
    // An exception from the handler ends here instead of unwinding through the connection's
    // dispatch.
    try {
        on_stopped_(display);
    } catch (const std::exception& error) {
        dmclient_log(error.what());
    } catch (...) {
        dmclient_log("DisplayStopped not handled");
    }
    return false;  // not consumed: any other listener on the connection hears it too
}
