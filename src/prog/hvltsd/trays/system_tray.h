// SystemTray: the daemon's system API: the PCI-card terminals, the product's
// texts, the host's own automatic log-in in the display manager's
// custom.conf, and a summary of the host for a screen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "hvapi/system_api.h"
#include "trays/session_list_source.h"

constexpr const char* kUptimePath = "/proc/uptime";

// One Q-series PCI card; a card numbered 0 is not listed.
struct PciCard {
    uint32_t number = 0;
    uint32_t station_count = 0;
};

struct SystemTrayOptions {
    std::string custom_conf = kCustomConfPath;
    std::string uptime = kUptimePath;
    // Nothing in the daemon sets cards up yet, so the list is empty.
    std::vector<PciCard> cards;
    // Seconds since 1970; empty: the system clock.
    std::function<int64_t()> now;
};

class SystemTray : public IHvSystemApi {
public:
    // `sessions` outlives the tray; only GetSystemInfo reads the list.
    explicit SystemTray(ISessionListSource& sessions, SystemTrayOptions options = {});
    ~SystemTray() override;

    ApiResult GetTerminalList(ByteBuffer* list, uint32_t* count) override;
    ApiResult GetKorrelAboutDetails(WideBuffer* build_date, WideBuffer* version, WideBuffer* home_page,
                                    WideBuffer* technical_support, WideBuffer* copyright) override;
    ApiResult GetUpdateWizardAppFullPath(WideBuffer*) override { return kApiCallerPerforms; }
    ApiResult Reserved5() override { return kApiNotImplemented; }
    ApiResult GetKRProductName(WideBuffer* name) override;
    ApiResult GetManagementConsoleFullPath(WideBuffer* path) override;
    // The password is not used. Answers kApiFailed when custom.conf could not
    // be rewritten.
    ApiResult SetHostAutoLogin(WideBuffer* user, WideBuffer* password) override;
    ApiResult DisableHostAutoLogin() override;
    ApiResult GetHostAutoLogin(bool* enabled, WideBuffer* user) override;
    // Host name, mask and uptime are filled even when the session list is
    // missing (kApiFailed, kApiNoSessionList).
    ApiResult GetSystemInfo(SystemInfoRecord* record) override;

private:
    // Whole seconds the host has been up, 0 when the file says nothing usable.
    uint32_t HostUptime() const;

    ISessionListSource& sessions_;
    configFileCustom config_;
    std::string uptime_path_;
    std::vector<PciCard> cards_;
    std::function<int64_t()> now_;
};
