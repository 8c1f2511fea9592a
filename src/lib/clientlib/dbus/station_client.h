// HvStationClient: the station API for programs other than the daemon. Most
// operations forward to the daemon's StationServer over the system bus; the
// caller's own display, the display modes, a mode change and the rotation of
// a USB box are worked out here. One client is used from one thread.
#pragma once

#include <memory>

#include "hvapi/station_api.h"
#include "records/resolution_table.h"

class QObject;
struct _XDisplay;
class ComHalvermootStationServerInterface;

class IHvStationClient : public IHvStationApi {
public:
    ~IHvStationClient() override;

    // 0 when the daemon's station service had an owner when the client was
    // built, else -1.
    virtual ApiResult IsValid() = 0;
    // Connects the daemon's Notify to `receiver`'s slot NotifySlot();
    // non-zero when connected.
    virtual int ConnectNotify(QObject* receiver) = 0;
};

class HvStationClient : public IHvStationClient {
public:
    // Never fails and never waits for the daemon.
    HvStationClient();
    ~HvStationClient() override;
    HvStationClient(const HvStationClient&) = delete;
    HvStationClient& operator=(const HvStationClient&) = delete;

    ApiResult Reserved2() override { return kApiOk; }
    ApiResult Reserved3() override { return kApiOk; }
    ApiResult GetKorrelStationFromPID(uint32_t* key, uint32_t* station) override;
    // 0xC109101B when DISPLAY names no display.
    ApiResult GetStationForDisplay(uint32_t* station) override;
    ApiResult GetStationForTerminal(uint32_t* terminal, int32_t channel, int32_t* station) override;
    ApiResult GetSessionList(ByteBuffer* list, uint32_t* count) override;
    ApiResult GetStationList(ByteBuffer*, uint32_t*) override { return kApiNotImplemented; }
    ApiResult StartSession(uint32_t* station) override;
    ApiResult CloseSession(uint32_t* station) override;
    ApiResult Reserved12() override { return kApiNotImplemented; }
    ApiResult Reserved13() override { return kApiNotImplemented; }
    // Fills the first min(n, 112) answered bytes whatever the result.
    ApiResult GetStationInformation(uint32_t* station, uint8_t* info) override;
    ApiResult GetTerminalInformation(uint32_t* station, TerminalInformationRecord* record) override;
    ApiResult Reserved16() override { return kApiNotImplemented; }
    ApiResult GetDeviceSN(uint32_t* station, WideBuffer* serial) override;
    // The seven modes of the table with the X display's refresh rate, in a
    // new array each call that the caller releases with delete[].
    ApiResult GetDisplayModes(uint32_t* station, uint32_t* count, DisplayMode** modes) override;
    // Answers 0 whatever the daemon answered.
    ApiResult GetCurrentDisplayMode(uint32_t* station, DisplayMode* mode) override;
    // Closes the terminal's stations, sets the mode once, starts them again;
    // answers 0 without looking at the single results.
    ApiResult SetDisplayMode(uint32_t* station, const DisplayMode* mode) override;
    ApiResult SetResolution(uint32_t* station, int32_t* index) override;
    ApiResult GetCurrentResolution(uint32_t* station, int32_t* index) override;
    ApiResult Reserved23() override { return kApiNotImplemented; }
    // A USB box (0xFFCEFF1F) is rotated here with xrandr: minus its exit code.
    ApiResult SetDisplay90DegreesRightRotation(uint32_t* station, int32_t rotation) override;
    ApiResult GetDisplay90DegreesRightRotation(uint32_t* station, int32_t* rotation) override;
    ApiResult SetAutoLogin(uint32_t* station, WideBuffer* user, WideBuffer* password) override;
    ApiResult DisableAutoLogin(uint32_t* station) override;
    ApiResult GetAutoLogin(uint32_t* station, bool* enabled, WideBuffer* user) override;
    ApiResult SetOneProgramRunning(uint32_t* station, WideBuffer* program, WideBuffer* folder) override;
    ApiResult GetOneProgramRunning(uint32_t* station, WideBuffer* program, WideBuffer* folder) override;
    ApiResult GetInitialKeyboard(uint32_t* station, bool* num_lock, bool* caps_lock, bool* scroll_lock) override;
    ApiResult SetInitialKeyboard(uint32_t* station, bool num_lock, bool caps_lock, bool scroll_lock) override;
    ApiResult IsConsoleAvailable(uint32_t* station, bool* available) override;
    ApiResult Reserved34() override { return kApiNotImplemented; }
    ApiResult Reserved35() override { return kApiNotImplemented; }
    ApiResult Reserved36() override { return kApiNotImplemented; }
    ApiResult Reserved37() override { return kApiNotImplemented; }
    ApiResult Reserved38() override { return kApiNotImplemented; }
    ApiResult GetGlobalPropertyUINT32(uint32_t group, int32_t property, uint32_t* value) override;
    ApiResult SetGlobalPropertyUINT32(uint32_t group, int32_t property, uint32_t* value) override;
    ApiResult Reserved42() override { return kApiNotImplemented; }
    ApiResult Reserved49() override { return kApiNotImplemented; }
    ApiResult Reserved50() override { return kApiNotImplemented; }
    ApiResult Reserved51() override { return kApiNotImplemented; }
    ApiResult Reserved52() override { return kApiNotImplemented; }

    ApiResult IsValid() override { return valid_ ? kApiOk : kApiFailed; }
    int ConnectNotify(QObject* receiver) override;

private:
    // The current refresh rate of the X display; 0 without one.
    uint16_t RefreshRate() const;

    std::unique_ptr<ComHalvermootStationServerInterface> proxy_;
    int32_t rotation_ = 0;
    _XDisplay* display_ = nullptr;
    unsigned long root_ = 0;  // an X Window
    int screen_ = 0;
    // Decided once: Qt's proxy may follow an owner that came later.
    bool valid_ = false;
};
