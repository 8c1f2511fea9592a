// IHvStationApi: the one definition of the station API, implemented by the
// daemon's StationTray and by the console's bus client. The order of the
// virtual operations is fixed (the destructors are slots 0 and 1), so
// nothing may be inserted, removed or reordered. The reserved slots without
// "= 0" answer kApiNotImplemented here; the others every implementation
// answers itself.
#pragma once

#include <cstdint>

#include "hvapi/api_result.h"
#include "records/station_records.h"
#include "sys/wiped_buffer.h"

// The answer of GetStationInformation, caller-provided memory.
constexpr uint32_t kStationInformationRecordSize = 112;

class IHvStationApi {
public:
    virtual ~IHvStationApi();

    virtual ApiResult Reserved2() = 0;
    virtual ApiResult Reserved3() = 0;
    // `key` is a display number: the station of the session on it.
    virtual ApiResult GetKorrelStationFromPID(uint32_t* key, uint32_t* station) = 0;
    virtual ApiResult GetStationForDisplay(uint32_t* station) = 0;
    // `terminal` is a PCI card's serial number, `channel` the station on it from 0.
    virtual ApiResult GetStationForTerminal(uint32_t* terminal, int32_t channel, int32_t* station) = 0;
    // One StationSessionRecord per network and PCI-card session.
    virtual ApiResult GetSessionList(ByteBuffer* list, uint32_t* count) = 0;
    // One u32 station id per network and PCI-card session.
    virtual ApiResult GetStationList(ByteBuffer* list, uint32_t* count) = 0;
    virtual ApiResult StartSession(uint32_t* station) = 0;
    virtual ApiResult CloseSession(uint32_t* station) = 0;
    virtual ApiResult Reserved11();
    virtual ApiResult Reserved12() = 0;
    virtual ApiResult Reserved13() = 0;
    // `info` holds kStationInformationRecordSize bytes.
    virtual ApiResult GetStationInformation(uint32_t* station, uint8_t* info) = 0;
    // `record` comes cleared to zero.
    virtual ApiResult GetTerminalInformation(uint32_t* station, TerminalInformationRecord* record) = 0;
    virtual ApiResult Reserved16() = 0;
    virtual ApiResult GetDeviceSN(uint32_t* station, WideBuffer* serial) = 0;
    // `modes` points to `count` modes in a new array the caller releases with delete[].
    virtual ApiResult GetDisplayModes(uint32_t* station, uint32_t* count, DisplayMode** modes) = 0;
    virtual ApiResult GetCurrentDisplayMode(uint32_t* station, DisplayMode* mode) = 0;
    virtual ApiResult SetDisplayMode(uint32_t* station, const DisplayMode* mode) = 0;
    // `index` into the resolution table.
    virtual ApiResult SetResolution(uint32_t* station, int32_t* index) = 0;
    virtual ApiResult GetCurrentResolution(uint32_t* station, int32_t* index) = 0;
    virtual ApiResult Reserved23() = 0;
    virtual ApiResult SetDisplay90DegreesRightRotation(uint32_t* station, int32_t rotation) = 0;
    virtual ApiResult GetDisplay90DegreesRightRotation(uint32_t* station, int32_t* rotation) = 0;
    // Texts are UTF-16LE, `count` units, not necessarily terminated.
    virtual ApiResult SetAutoLogin(uint32_t* station, WideBuffer* user, WideBuffer* password) = 0;
    virtual ApiResult DisableAutoLogin(uint32_t* station) = 0;
    virtual ApiResult GetAutoLogin(uint32_t* station, bool* enabled, WideBuffer* user) = 0;
    virtual ApiResult SetOneProgramRunning(uint32_t* station, WideBuffer* program, WideBuffer* folder) = 0;
    virtual ApiResult GetOneProgramRunning(uint32_t* station, WideBuffer* program, WideBuffer* folder) = 0;
    virtual ApiResult GetInitialKeyboard(uint32_t* station, bool* num_lock, bool* caps_lock, bool* scroll_lock) = 0;
    virtual ApiResult SetInitialKeyboard(uint32_t* station, bool num_lock, bool caps_lock, bool scroll_lock) = 0;
    virtual ApiResult IsConsoleAvailable(uint32_t* station, bool* available) = 0;
    virtual ApiResult Reserved34() = 0;
    virtual ApiResult Reserved35() = 0;
    virtual ApiResult Reserved36() = 0;
    virtual ApiResult Reserved37() = 0;
    virtual ApiResult Reserved38() = 0;
    virtual ApiResult GetGlobalPropertyUINT32(uint32_t group, int32_t property, uint32_t* value) = 0;
    virtual ApiResult SetGlobalPropertyUINT32(uint32_t group, int32_t property, uint32_t* value) = 0;
    virtual ApiResult Reserved41();
    virtual ApiResult Reserved42() = 0;
    virtual ApiResult Reserved43();
    virtual ApiResult Reserved44();
    virtual ApiResult Reserved45();
    virtual ApiResult Reserved46();
    virtual ApiResult Reserved47();
    virtual ApiResult Reserved48();
    virtual ApiResult Reserved49() = 0;
    virtual ApiResult Reserved50() = 0;
    virtual ApiResult Reserved51() = 0;
    virtual ApiResult Reserved52() = 0;
    virtual ApiResult Reserved53();
    virtual ApiResult Reserved54();
};
