/*
 * Answers bus calls about the host as a whole by forwarding them to the system API. Each method
 * runs its work inside api_answer, whose return value becomes the call's result, and converts
 * between bus byte arrays and the API's wide texts and records. No call here names a station, so
 * there is no id to decode first. The two calls that change the host's automatic login pass guard_
 * before they get here.
 */
#include "system_server.h"

#include "bus_names.h"
#include "dbus/answer_or.h"
#include "dbus/api_wire.h"

namespace com::Halvermoot {

namespace {

constexpr const char* kService = "SystemServer";

}  // namespace

// The guard changes the adaptor's method table, so it can only be built once the base classes
// exist. Both names must match the bus members exactly, and a new setter needs its own entry.
SystemServer::SystemServer(DBus::Connection& connection, IHvSystemApi* api)
    : DBus::ObjectAdaptor(connection, kSystemServerPath),
      api_(api),
      guard_(*this, kService, SystemServer_adaptor::_methods, {"SetHostAutoLogin", "DisableHostAutoLogin"}) {}

SystemServer::~SystemServer() = default;

void SystemServer::GetKorrelAboutDetails(int32_t& result, BusBytes& buildate, BusBytes& version, BusBytes& homepage,
                                         BusBytes& technicalsupport, BusBytes& copyright) {
    result = api_answer(kService, "GetKorrelAboutDetails", [&] {
        WideBuffer texts[5];
        // The API fills the texts by position, and `outs` below lists the bus outputs in the same
        // order; change one and the other has to follow.
        const int32_t status = api_->GetKorrelAboutDetails(&texts[0], &texts[1], &texts[2], &texts[3], &texts[4]);
        // The outputs are touched only on success, so the caller gets all five texts or none.
        if (status >= 0) {
            BusBytes* outs[] = {&buildate, &version, &homepage, &technicalsupport, &copyright};
            for (int index = 0; index < 5; ++index) *outs[index] = bytes_of(texts[index]);
        }
        return status;
    });
}

void SystemServer::GetUpdateWizardAppFullPath(int32_t& result, BusBytes& path) {
    // The console's path here too: the host has no update program of its own.
    result = api_answer(kService, "GetUpdateWizardAppFullPath", [&] {
        return text_out([&](WideBuffer* text) { return api_->GetManagementConsoleFullPath(text); }, path);
    });
}

void SystemServer::GetKRProductName(int32_t& result, BusBytes& name) {
    result = api_answer(kService, "GetKRProductName",
                        [&] { return text_out([&](WideBuffer* text) { return api_->GetKRProductName(text); }, name); });
}

void SystemServer::GetManagementConsoleFullPath(int32_t& result, BusBytes& path) {
    result = api_answer(kService, "GetManagementConsoleFullPath", [&] {
        return text_out([&](WideBuffer* text) { return api_->GetManagementConsoleFullPath(text); }, path);
    });
}

void SystemServer::GetSystemInfo(const uint32_t& screenId, int32_t& result, BusBytes& path) {
    result = api_answer(kService, "GetSystemInfo", [&] {
        // Cleared although the slot fills it: no stale bytes can go out.
        SystemInfoRecord record{};
        // The record is input and output at once: the caller's number goes in through this field,
        // and the same record is sent back.
        record.display_or_family = screenId;
        const int32_t status = api_->GetSystemInfo(&record);
        if (status >= 0) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
            // The whole record goes out as raw memory, so its layout is what the caller has to
            // read; the output is called `path` but holds no text.
            path.assign(bytes, bytes + sizeof record);
        }
        return status;
    });
}

void SystemServer::GetHostAutoLogin(int32_t& result, bool& enableautologin, BusBytes& username) {
    // The API sets the flag through the pointer; until then it has to have a value, as a failing
    // call may leave it alone.
    enableautologin = false;
    result = api_answer(kService, "GetHostAutoLogin", [&] {
        return text_out([&](WideBuffer* text) { return api_->GetHostAutoLogin(&enableautologin, text); }, username);
    });
}

int32_t SystemServer::SetHostAutoLogin(const BusBytes& username, const BusBytes& password) {
    return api_answer(kService, "SetHostAutoLogin", [&] {
        // Locals that live through the API call, which gets pointers to them. As elsewhere, an odd
        // last byte of either array is dropped.
        WideBuffer user = wide_text_of(username);
        WideBuffer secret = wide_text_of(password);
        return api_->SetHostAutoLogin(&user, &secret);
    });
}

int32_t SystemServer::DisableHostAutoLogin() {
    return api_answer(kService, "DisableHostAutoLogin", [&] { return api_->DisableHostAutoLogin(); });
}

void SystemServer::GetTerminalList(int32_t& result, BusBytes& sessionList, uint32_t& sessionCount) {
    // Gives the count a value before anything can fail.
    sessionCount = 0;
    result = api_answer(kService, "GetTerminalList", [&] {
        return list_out([&](ByteBuffer* list, uint32_t* count) { return api_->GetTerminalList(list, count); },
                        sessionList, sessionCount);
    });
}

}  // namespace com::Halvermoot
