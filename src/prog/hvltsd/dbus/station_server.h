// The daemon's com.Halvermoot.StationServer object: the station API for the
// management console, forwarded to an IHvStationApi, two lookups on the
// session list itself, and the Notify signal of session-list changes.
#pragma once

#include <dbus-c++/dbus.h>

#include <cstdint>
#include <vector>

#include "dbus/no_introspection.h"
#include "dbus/root_caller_guard.h"
#include "hvapi/station_api.h"
#include "station_server_adaptor.h"
#include "trays/session_list_source.h"

namespace com::Halvermoot {

// Serves its own interface only: Introspect gets UnknownMethod, as any
// member that is not in the interface does.
class StationServer : public StationServer_adaptor, public DBus::ObjectAdaptor, public NoIntrospection {
public:
    // `api` and `sessions` outlive the server.
    StationServer(DBus::Connection& connection, IHvStationApi* api, ISessionListSource& sessions);
    ~StationServer() override;

    // `result` carries the API's status, as in the other methods here that forward to it; below 0
    // is a failure.
    void GetSessionList(int32_t& result, std::vector<uint8_t>& sessionList, uint32_t& sessionCount) override;
    void GetStationList(int32_t& result, std::vector<uint8_t>& stationList, uint32_t& stationCount) override;
    // `station` holds the id in its first four bytes. Further bytes are ignored, and a shorter
    // array gives a failure without reaching the API. This holds for each method here that takes a
    // station array.
    void GetTerminalInformation(const std::vector<uint8_t>& station, int32_t& result,
                                std::vector<uint8_t>& info) override;
    // `pid` follows the same four-byte rule as a station array.
    void GetKorrelStationFromPID(const std::vector<uint8_t>& pid, int32_t& result,
                                 std::vector<uint8_t>& station) override;
    void GetDeviceSN(const std::vector<uint8_t>& station, int32_t& result, std::vector<uint8_t>& sn) override;
    // Root only, when called over the bus. The check sits in the method table, so a direct C++
    // call of this or another guarded member skips it.
    int32_t SetDisplay90DegreesRightRotation(const std::vector<uint8_t>& station,
                                             const int32_t& multiplyrotation) override;
    // Texts travel as arrays of two-byte characters, here and in the other methods that take or
    // give one.
    int32_t SetAutoLogin(const std::vector<uint8_t>& station, const std::vector<uint8_t>& username,
                         const std::vector<uint8_t>& password) override;
    int32_t DisableAutoLogin(const std::vector<uint8_t>& station) override;
    // Gives the flag and the user name; there is no output for the password.
    void GetAutoLogin(const std::vector<uint8_t>& station, int32_t& result, bool& enableautologin,
                      std::vector<uint8_t>& username) override;
    int32_t SetOneProgramRunning(const std::vector<uint8_t>& station, const std::vector<uint8_t>& programname,
                                 const std::vector<uint8_t>& runfolder) override;
    void GetOneProgramRunning(const std::vector<uint8_t>& station, int32_t& result, std::vector<uint8_t>& programname,
                              std::vector<uint8_t>& runfolder) override;
    void GetInitialKeyboard(const std::vector<uint8_t>& station, int32_t& result, bool& numLock, bool& capsLock,
                            bool& scrollLock) override;
    int32_t SetInitialKeyboard(const std::vector<uint8_t>& station, const bool& numLock, const bool& capsLock,
                               const bool& scrollLock) override;
    void IsConsoleAvailable(const std::vector<uint8_t>& station, int32_t& result, bool& console) override;
    // Not tied to a station, and open to callers other than root, unlike its setter.
    void GetGlobalPropertyUINT32(const uint32_t& stationpropertygroup, const int32_t& property, int32_t& result,
                                 uint32_t& value) override;
    int32_t SetGlobalPropertyUINT32(const uint32_t& stationpropertygroup, const int32_t& property,
                                    const uint32_t& value) override;
    int32_t CloseSession(const std::vector<uint8_t>& station) override;
    int32_t StartSession(const std::vector<uint8_t>& station) override;
    int32_t SetResolution(const std::vector<uint8_t>& station, const int32_t& mode) override;
    void GetCurrentResolution(const std::vector<uint8_t>& station, int32_t& result, int32_t& mode) override;
    // `terminal` is compared with session serial numbers and `channel` counts from 0. A success
    // with `station` 0 means that the terminal has sessions but none on that channel.
    void GetStationForTerminal(const int32_t& terminal, const int32_t& channel, int32_t& result,
                               int32_t& station) override;
    // `sn` is used as a station id. `info` gets the whole record on success and is left alone on
    // failure.
    void GetStationInformation(const int32_t& sn, int32_t& result, std::vector<uint8_t>& info) override;

private:
    // Not owned: the destructor does not delete it.
    IHvStationApi* api_;
    // Asked for the list anew in each lookup, so no session is held between calls.
    ISessionListSource& sessions_;
    // Members that change a station, a session or the host's settings.
    RootCallerGuard guard_;
};

}  // namespace com::Halvermoot
