// The daemon's com.Halvermoot.SystemServer object: the system API for the
// management console (product texts, console paths, host summary, the
// host's automatic log-in, PCI-card terminals), forwarded to an
// IHvSystemApi.
#pragma once

#include <dbus-c++/dbus.h>

#include <cstdint>
#include <vector>

#include "dbus/no_introspection.h"
#include "dbus/root_caller_guard.h"
#include "hvapi/system_api.h"
#include "system_server_adaptor.h"

namespace com::Halvermoot {

// Serves its own interface only: Introspect gets UnknownMethod, as any
// member that is not in the interface does.
class SystemServer : public SystemServer_adaptor, public DBus::ObjectAdaptor, public NoIntrospection {
public:
    // `api` outlives the server.
    SystemServer(DBus::Connection& connection, IHvSystemApi* api);
    ~SystemServer() override;

    void GetKorrelAboutDetails(int32_t& result, std::vector<uint8_t>& buildate, std::vector<uint8_t>& version,
                               std::vector<uint8_t>& homepage, std::vector<uint8_t>& technicalsupport,
                               std::vector<uint8_t>& copyright) override;
    void GetUpdateWizardAppFullPath(int32_t& result, std::vector<uint8_t>& path) override;
    void GetKRProductName(int32_t& result, std::vector<uint8_t>& name) override;
    void GetManagementConsoleFullPath(int32_t& result, std::vector<uint8_t>& path) override;
    void GetSystemInfo(const uint32_t& screenId, int32_t& result, std::vector<uint8_t>& path) override;
    void GetHostAutoLogin(int32_t& result, bool& enableautologin, std::vector<uint8_t>& username) override;
    int32_t SetHostAutoLogin(const std::vector<uint8_t>& username, const std::vector<uint8_t>& password) override;
    int32_t DisableHostAutoLogin() override;
    void GetTerminalList(int32_t& result, std::vector<uint8_t>& sessionList, uint32_t& sessionCount) override;

private:
    IHvSystemApi* api_;
    // Members that change the host's automatic log-in.
    RootCallerGuard guard_;
};

}  // namespace com::Halvermoot
