#include "station_client.h"

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bus_call.h"
#include "display_plan.h"
#include "own_display.h"
#include "reply_fill.h"
#include "station_server_proxy.h"

namespace {

constexpr const char* kStationService = "com.Halvermoot.StationServer";
constexpr const char* kStationPath = "/com/Halvermoot/StationServer";

static_assert(kStationInformationSize == kStationInformationRecordSize);

QByteArray u32_bytes(uint32_t value) { return QByteArray(reinterpret_cast<const char*>(&value), sizeof value); }

// Scalar outputs start as the caller's values and are written back whole:
// the proxies change them only from a complete reply, so a failed call or a
// short reply leaves them as they were.

}  // namespace

IHvStationClient::~IHvStationClient() = default;

HvStationClient::HvStationClient()
    : proxy_(std::make_unique<ComHalvermootStationServerInterface>(kStationService, kStationPath,
                                                                   QDBusConnection::systemBus(), nullptr)),
      valid_(proxy_->isValid()) {
    display_ = open_own_display(&screen_, &root_);
}

HvStationClient::~HvStationClient() { close_own_display(display_); }

uint16_t HvStationClient::RefreshRate() const { return current_refresh_rate(display_, root_); }

ApiResult HvStationClient::GetKorrelStationFromPID(uint32_t* key, uint32_t* station) {
    OutBytes answer;
    const ApiResult result = api_result_of(proxy_->GetKorrelStationFromPID(u32_bytes(*key), answer.Ref()));
    if (result >= 0 && answer.Bytes().size() >= sizeof *station) {
        std::memcpy(station, answer.Bytes().data(), sizeof *station);
    }
    return result;
}

ApiResult HvStationClient::GetStationForDisplay(uint32_t* station) {
    const std::optional<int32_t> display = display_number_of(std::getenv("DISPLAY"));
    if (!display) return kApiNoSessionOnDisplay;
    uint32_t key = static_cast<uint32_t>(*display);
    return GetKorrelStationFromPID(&key, station);
}

ApiResult HvStationClient::GetStationForTerminal(uint32_t* terminal, int32_t channel, int32_t* station) {
    int answer = *station;
    const ApiResult result = api_result_of(proxy_->GetStationForTerminal(static_cast<int>(*terminal), channel, answer));
    *station = answer;
    return result;
}

ApiResult HvStationClient::GetSessionList(ByteBuffer* list, uint32_t* count) {
    return list_answer(list, count, [&](QByteArray& out, uint& items) { return proxy_->GetSessionList(out, items); });
}

ApiResult HvStationClient::StartSession(uint32_t* station) {
    return api_result_of(proxy_->StartSession(station_bytes(station)));
}

ApiResult HvStationClient::CloseSession(uint32_t* station) {
    return api_result_of(proxy_->CloseSession(station_bytes(station)));
}

ApiResult HvStationClient::GetStationInformation(uint32_t* station, uint8_t* info) {
    OutBytes answer;
    const ApiResult result = api_result_of(proxy_->GetStationInformation(static_cast<int>(*station), answer.Ref()));
    copy_received_prefix({info, kStationInformationRecordSize}, answer.Bytes());
    return result;
}

ApiResult HvStationClient::GetTerminalInformation(uint32_t* station, TerminalInformationRecord* record) {
    OutBytes answer;
    const ApiResult result = api_result_of(proxy_->GetTerminalInformation(station_bytes(station), answer.Ref()));
    if (result >= 0) copy_received_prefix({reinterpret_cast<uint8_t*>(record), sizeof *record}, answer.Bytes());
    return result;
}

ApiResult HvStationClient::GetDeviceSN(uint32_t* station, WideBuffer* serial) {
    return text_answer(serial, [&](QByteArray& out) { return proxy_->GetDeviceSN(station_bytes(station), out); });
}

ApiResult HvStationClient::GetDisplayModes(uint32_t*, uint32_t* count, DisplayMode** modes) {
    const auto rate = RefreshRate();
    auto list = std::make_unique<DisplayMode[]>(kResolutionCount);
    for (size_t index = 0; index < kResolutionCount; ++index) {
        const Resolution& entry = ResolutionTable[index];
        list[index] = make_display_mode(entry.width, entry.height, static_cast<uint16_t>(entry.depth), rate);
    }
    *count = kResolutionCount;
    *modes = list.release();
    return kApiOk;
}

ApiResult HvStationClient::GetCurrentDisplayMode(uint32_t* station, DisplayMode* mode) {
    int32_t index = -1;
    GetCurrentResolution(station, &index);
    if (index >= 0 && static_cast<size_t>(index) < kResolutionCount) {
        const Resolution& entry = ResolutionTable[index];
        mode->width = entry.width;
        mode->height = entry.height;
        mode->depth = static_cast<uint16_t>(entry.depth);
    }
    mode->refresh_rate = RefreshRate();
    return kApiOk;
}

ApiResult HvStationClient::SetDisplayMode(uint32_t* station, const DisplayMode* mode) {
    TerminalInformationRecord terminal{};
    // Without the terminal's answer only the given station is restarted.
    const uint32_t station_count = GetTerminalInformation(station, &terminal) >= 0 ? terminal.station_count : 1;
    int32_t index = mode_index_for(mode->width, mode->height);
    std::vector<uint32_t> stations = stations_of_terminal(*station, station_count);
    for (uint32_t& id : stations) CloseSession(&id);
    SetResolution(station, &index);
    for (uint32_t& id : stations) StartSession(&id);
    return kApiOk;
}

ApiResult HvStationClient::SetResolution(uint32_t* station, int32_t* index) {
    return api_result_of(proxy_->SetResolution(station_bytes(station), *index));
}

ApiResult HvStationClient::GetCurrentResolution(uint32_t* station, int32_t* index) {
    int answer = *index;
    const ApiResult result = api_result_of(proxy_->GetCurrentResolution(station_bytes(station), answer));
    *index = answer;
    return result;
}

ApiResult HvStationClient::SetDisplay90DegreesRightRotation(uint32_t* station, int32_t rotation) {
    const ApiResult result = api_result_of(proxy_->SetDisplay90DegreesRightRotation(station_bytes(station), rotation));
    if (result != kApiCallerPerforms) return result;
    rotation_ = local_rotation(rotation);
    // An argument vector, no shell; -2 (not started) and -1 (crashed) become 2 and 1.
    return -QProcess::execute(QStringLiteral("xrandr"), {QStringLiteral("-o"), QString::number(rotation_)});
}

ApiResult HvStationClient::GetDisplay90DegreesRightRotation(uint32_t*, int32_t* rotation) {
    *rotation = rotation_;
    return kApiOk;
}

ApiResult HvStationClient::SetAutoLogin(uint32_t* station, WideBuffer* user, WideBuffer* password) {
    return api_result_of(proxy_->SetAutoLogin(station_bytes(station), text_bytes(user), text_bytes(password)));
}

ApiResult HvStationClient::DisableAutoLogin(uint32_t* station) {
    return api_result_of(proxy_->DisableAutoLogin(station_bytes(station)));
}

ApiResult HvStationClient::GetAutoLogin(uint32_t* station, bool* enabled, WideBuffer* user) {
    OutBytes answer;
    bool answered_enabled = *enabled;
    const ApiResult result =
        api_result_of(proxy_->GetAutoLogin(station_bytes(station), answered_enabled, answer.Ref()));
    *enabled = answered_enabled;
    if (result >= 0 && answer.Arrived()) fill_wide_buffer(*user, answer.Bytes());
    return result;
}

ApiResult HvStationClient::SetOneProgramRunning(uint32_t* station, WideBuffer* program, WideBuffer* folder) {
    return api_result_of(proxy_->SetOneProgramRunning(station_bytes(station), text_bytes(program), text_bytes(folder)));
}

ApiResult HvStationClient::GetOneProgramRunning(uint32_t* station, WideBuffer* program, WideBuffer* folder) {
    OutBytes program_answer;
    OutBytes folder_answer;
    const ApiResult result =
        api_result_of(proxy_->GetOneProgramRunning(station_bytes(station), program_answer.Ref(), folder_answer.Ref()));
    if (result >= 0 && program_answer.Arrived()) {
        fill_wide_buffer(*program, program_answer.Bytes());
        fill_wide_buffer(*folder, folder_answer.Bytes());
    }
    return result;
}

ApiResult HvStationClient::GetInitialKeyboard(uint32_t* station, bool* num_lock, bool* caps_lock, bool* scroll_lock) {
    bool num = *num_lock;
    bool caps = *caps_lock;
    bool scroll = *scroll_lock;
    const ApiResult result = api_result_of(proxy_->GetInitialKeyboard(station_bytes(station), num, caps, scroll));
    *num_lock = num;
    *caps_lock = caps;
    *scroll_lock = scroll;
    return result;
}

ApiResult HvStationClient::SetInitialKeyboard(uint32_t* station, bool num_lock, bool caps_lock, bool scroll_lock) {
    return api_result_of(proxy_->SetInitialKeyboard(station_bytes(station), num_lock, caps_lock, scroll_lock));
}

ApiResult HvStationClient::IsConsoleAvailable(uint32_t* station, bool* available) {
    bool answer = *available;
    const ApiResult result = api_result_of(proxy_->IsConsoleAvailable(station_bytes(station), answer));
    *available = answer;
    return result;
}

ApiResult HvStationClient::GetGlobalPropertyUINT32(uint32_t group, int32_t property, uint32_t* value) {
    uint answer = *value;
    const ApiResult result = api_result_of(proxy_->GetGlobalPropertyUINT32(group, property, answer));
    *value = answer;
    return result;
}

ApiResult HvStationClient::SetGlobalPropertyUINT32(uint32_t group, int32_t property, uint32_t* value) {
    return api_result_of(proxy_->SetGlobalPropertyUINT32(group, property, *value));
}

int HvStationClient::ConnectNotify(QObject* receiver) {
    return QObject::connect(proxy_.get(), SIGNAL(Notify()), receiver, SLOT(NotifySlot())) ? 1 : 0;
}
