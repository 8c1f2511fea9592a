// The standard introspection interface, taken by an adaptor without methods
// so that an Introspect call gets UnknownMethod from the binding. Without it
// the bus library would answer Introspect itself, with an empty description.
#pragma once

#include <dbus-c++/dbus.h>

namespace com::Halvermoot {

class NoIntrospection : public DBus::InterfaceAdaptor {
public:
    NoIntrospection() : DBus::InterfaceAdaptor("org.freedesktop.DBus.Introspectable") {}
};

}  // namespace com::Halvermoot
