// StationTray: the daemon's station API over the session list of its local
// request server and korrel.conf. It keeps no session data and no lock:
// every operation fetches the list and relies on the list's and the
// sessions' own locks.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "hvapi/station_api.h"
#include "trays/session_list_source.h"

constexpr const char* kManagementConsolePath = "/usr/sbin/hv-console";

struct StationTrayPaths {
    std::string korrel_conf = kKorrelConfPath;
    // Whose presence IsConsoleAvailable reports.
    std::string console_program = kManagementConsolePath;
};

class StationTray : public IHvStationApi {
public:
    // `sessions` outlives the tray.
    explicit StationTray(ISessionListSource& sessions, StationTrayPaths paths = {});
    ~StationTray() override;

    ApiResult Reserved2() override { return kApiOk; }
    ApiResult Reserved3() override { return kApiOk; }
    ApiResult GetKorrelStationFromPID(uint32_t* key, uint32_t* station) override;
    // The client resolves its own display and asks GetKorrelStationFromPID.
    ApiResult GetStationForDisplay(uint32_t*) override { return kApiCallerPerforms; }
    // Served by the bus service on the session list directly.
    ApiResult GetStationForTerminal(uint32_t*, int32_t, int32_t*) override { return kApiNotImplemented; }
    ApiResult GetSessionList(ByteBuffer* list, uint32_t* count) override;
    ApiResult GetStationList(ByteBuffer* list, uint32_t* count) override;
    ApiResult StartSession(uint32_t* station) override;
    ApiResult CloseSession(uint32_t* station) override;
    ApiResult Reserved12() override { return kApiNotImplemented; }
    ApiResult Reserved13() override { return kApiNotImplemented; }
    // Served by the bus service on the session list directly.
    ApiResult GetStationInformation(uint32_t*, uint8_t*) override { return kApiNotImplemented; }
    ApiResult GetTerminalInformation(uint32_t* station, TerminalInformationRecord* record) override;
    ApiResult Reserved16() override { return kApiNotImplemented; }
    ApiResult GetDeviceSN(uint32_t* station, WideBuffer* serial) override;
    ApiResult GetDisplayModes(uint32_t* station, uint32_t* count, DisplayMode** modes) override;
    ApiResult GetCurrentDisplayMode(uint32_t* station, DisplayMode* mode) override;
    ApiResult SetDisplayMode(uint32_t* station, const DisplayMode* mode) override;
    ApiResult SetResolution(uint32_t* station, int32_t* index) override;
    ApiResult GetCurrentResolution(uint32_t* station, int32_t* index) override;
    ApiResult Reserved23() override { return kApiNotImplemented; }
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
    // Answers kApiFailed when korrel.conf could not be rewritten.
    ApiResult SetGlobalPropertyUINT32(uint32_t group, int32_t property, uint32_t* value) override;
    ApiResult Reserved42() override { return kApiNotImplemented; }
    ApiResult Reserved49() override { return kApiNotImplemented; }
    ApiResult Reserved50() override { return kApiNotImplemented; }
    ApiResult Reserved51() override { return kApiNotImplemented; }
    ApiResult Reserved52() override { return kApiNotImplemented; }

private:
    // The guard of the per-station operations: kApiFailed without a request
    // server, kApiNoSessionList when it cannot hand out its list,
    // kApiNoSession when no session has the station; else kApiOk and the
    // station's session.
    ApiResult FindStation(const uint32_t* station, SessionHolder& session);
    // The session list, or false when the server or its list is missing.
    bool SessionList(CxAutoCastPointer<Sessions>& sessions);
    // The per-station guard, then `operation` on the station's session.
    template <class Operation>
    ApiResult OnStation(const uint32_t* station, Operation operation) {
        SessionHolder session;
        const ApiResult guard = FindStation(station, session);
        return guard == kApiOk ? operation(*session) : guard;
    }
    // The network sessions, then the PCI-card sessions, in list order.
    static std::vector<SessionHolder> ListedSessions(Sessions& sessions);
    // Appends what `entry` makes of each listed session and counts them.
    ApiResult ListEach(ByteBuffer* list, uint32_t* count, const std::function<void(Session&, ByteBuffer&)>& entry);
    // The station's PCI-card session, or kApiFailed for any other session.
    ApiResult FindCardStation(const uint32_t* station, CxAutoCastPointer<Sessions>& sessions);

    ISessionListSource& sessions_;
    configFileKorrel config_;
    std::string console_program_;
};
