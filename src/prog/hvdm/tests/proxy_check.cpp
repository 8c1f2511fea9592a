// Build check: the dbus-c++ proxy generated from the interface description
// compiles, as the display-manager client will use it.
#include "display_manager_proxy.h"

namespace {

class DisplayManagerClient : public com::Halvermoot::DisplayManager_proxy, public DBus::ObjectProxy {
public:
    DisplayManagerClient(DBus::Connection& connection, const char* path, const char* name)
        : DBus::ObjectProxy(connection, path, name) {}
    void DisplayStopped(const std::string&) override {}
    void DisplayStarted(const std::string&) override {}
};

}  // namespace

[[maybe_unused]] std::string start_display_through_proxy(DBus::Connection& connection) {
    DisplayManagerClient client(connection, "/com/Halvermoot/DisplayManager", "com.Halvermoot.DisplayManager");
    return client.StartDisplay("1", "P-1", "1", "");
}
