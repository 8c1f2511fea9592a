#include "system_client.h"

#include <QDBusConnection>
#include <cstdlib>

#include "bus_call.h"
#include "display_plan.h"
#include "system_server_proxy.h"

namespace {

constexpr const char* kSystemService = "com.Halvermoot.SystemServer";
constexpr const char* kSystemPath = "/com/Halvermoot/SystemServer";

}  // namespace

IHvSystemClient::~IHvSystemClient() = default;

HvSystemClient::HvSystemClient()
    : proxy_(std::make_unique<ComHalvermootSystemServerInterface>(kSystemService, kSystemPath,
                                                                  QDBusConnection::systemBus(), nullptr)),
      valid_(proxy_->isValid()) {}

HvSystemClient::~HvSystemClient() = default;

ApiResult HvSystemClient::GetTerminalList(ByteBuffer* list, uint32_t* count) {
    return list_answer(list, count, [&](QByteArray& out, uint& items) { return proxy_->GetTerminalList(out, items); });
}

ApiResult HvSystemClient::GetKorrelAboutDetails(WideBuffer* build_date, WideBuffer* version, WideBuffer* home_page,
                                                WideBuffer* technical_support, WideBuffer* copyright) {
    OutBytes answers[5];
    const ApiResult result = api_result_of(proxy_->GetKorrelAboutDetails(
        answers[0].Ref(), answers[1].Ref(), answers[2].Ref(), answers[3].Ref(), answers[4].Ref()));
    if (result >= 0 && answers[0].Arrived()) {
        WideBuffer* texts[] = {build_date, version, home_page, technical_support, copyright};
        for (int index = 0; index < 5; ++index) fill_wide_buffer(*texts[index], answers[index].Bytes());
    }
    return result;
}

ApiResult HvSystemClient::GetUpdateWizardAppFullPath(WideBuffer* path) {
    return text_answer(path, [&](QByteArray& out) { return proxy_->GetUpdateWizardAppFullPath(out); });
}

ApiResult HvSystemClient::GetKRProductName(WideBuffer* name) {
    return text_answer(name, [&](QByteArray& out) { return proxy_->GetKRProductName(out); });
}

ApiResult HvSystemClient::GetManagementConsoleFullPath(WideBuffer* path) {
    return text_answer(path, [&](QByteArray& out) { return proxy_->GetManagementConsoleFullPath(out); });
}

ApiResult HvSystemClient::SetHostAutoLogin(WideBuffer* user, WideBuffer* password) {
    return api_result_of(proxy_->SetHostAutoLogin(text_bytes(user), text_bytes(password)));
}

ApiResult HvSystemClient::DisableHostAutoLogin() { return api_result_of(proxy_->DisableHostAutoLogin()); }

ApiResult HvSystemClient::GetHostAutoLogin(bool* enabled, WideBuffer* user) {
    OutBytes answer;
    bool answered_enabled = *enabled;
    const ApiResult result = api_result_of(proxy_->GetHostAutoLogin(answered_enabled, answer.Ref()));
    *enabled = answered_enabled;
    if (result >= 0 && answer.Arrived()) fill_wide_buffer(*user, answer.Bytes());
    return result;
}

ApiResult HvSystemClient::GetSystemInfo(SystemInfoRecord* record) {
    // A console without a display still learns the host's families.
    const uint32_t screen = static_cast<uint32_t>(display_number_of(std::getenv("DISPLAY")).value_or(0));
    OutBytes answer;
    const ApiResult result = api_result_of(proxy_->GetSystemInfo(screen, answer.Ref()));
    if (result >= 0) copy_received_prefix({reinterpret_cast<uint8_t*>(record), sizeof *record}, answer.Bytes());
    return result;
}
