// HvSystemClient: the host-wide API for programs other than the daemon,
// forwarded to the daemon's SystemServer over the system bus. One client is
// used from one thread.
#pragma once

#include <memory>

#include "hvapi/system_api.h"

class ComHalvermootSystemServerInterface;

class IHvSystemClient : public IHvSystemApi {
public:
    ~IHvSystemClient() override;

    // 0 when the daemon's system service had an owner when the client was
    // built, else -1.
    virtual ApiResult IsValid() = 0;
};

class HvSystemClient : public IHvSystemClient {
public:
    // Never fails and never waits for the daemon.
    HvSystemClient();
    ~HvSystemClient() override;
    HvSystemClient(const HvSystemClient&) = delete;
    HvSystemClient& operator=(const HvSystemClient&) = delete;

    ApiResult GetTerminalList(ByteBuffer* list, uint32_t* count) override;
    ApiResult GetKorrelAboutDetails(WideBuffer* build_date, WideBuffer* version, WideBuffer* home_page,
                                    WideBuffer* technical_support, WideBuffer* copyright) override;
    ApiResult GetUpdateWizardAppFullPath(WideBuffer* path) override;
    ApiResult Reserved5() override { return kApiNotImplemented; }
    ApiResult GetKRProductName(WideBuffer* name) override;
    ApiResult GetManagementConsoleFullPath(WideBuffer* path) override;
    ApiResult SetHostAutoLogin(WideBuffer* user, WideBuffer* password) override;
    ApiResult DisableHostAutoLogin() override;
    ApiResult GetHostAutoLogin(bool* enabled, WideBuffer* user) override;
    // Asks for the display number of DISPLAY, screen 0 when DISPLAY names
    // none, and copies at most the record's 72 bytes of the answer.
    ApiResult GetSystemInfo(SystemInfoRecord* record) override;

    ApiResult IsValid() override { return valid_ ? kApiOk : kApiFailed; }

private:
    std::unique_ptr<ComHalvermootSystemServerInterface> proxy_;
    // Decided once: Qt's proxy may follow an owner that came later.
    bool valid_ = false;
};
