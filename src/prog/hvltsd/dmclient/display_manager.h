// The proxy of com.Halvermoot.DisplayManager, generated from the interface
// description that hvdm serves.
#pragma once

#include <dbus-c++/dbus.h>

#include <string>

#include "display_manager_proxy.h"

class DisplayManager : public com::Halvermoot::DisplayManager_proxy,
                       public DBus::IntrospectableProxy,
                       public DBus::ObjectProxy {
public:
    DisplayManager(DBus::Connection& connection, const char* path, const char* service);

    // The client's proxies live for one blocking call on a dispatcher that
    // is never run, so these are wired but not reached.
    void DisplayStopped(const std::string& display) override;
    void DisplayStarted(const std::string& display) override;
};
