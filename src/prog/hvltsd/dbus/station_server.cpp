/*
 * Turns the byte arrays of bus calls into ids and texts for the station API, and turns its answers
 * back into byte arrays. A call on one station goes through on_station, which decodes the id
 * before the body runs; calls without a station go straight to api_answer. Statuses of 0 and above
 * count as success, and the byte outputs filled here are set only then. Two lookups,
 * GetStationForTerminal and GetStationInformation, bypass the API and search the session list.
 * Calls that change something pass guard_ first, because it has replaced their entries in the
 * method table.
 */
#include "station_server.h"

#include <optional>

#include "bus_names.h"
#include "dbus/answer_or.h"
#include "dbus/api_wire.h"
#include "dbus/station_information.h"
#include "records/identity.h"
#include "sys/log.h"

namespace com::Halvermoot {

namespace {

constexpr const char* kService = "StationServer";

// A method on one station: the slot is not called, and the answer is a
// failure, when the array is too short to hold a station id.
template <class Body>
int32_t on_station(const char* member, const BusBytes& station, Body&& body) {
    // `member` is only the name passed on with the service's name; it does not choose what runs,
    // so it has to be kept equal to the method by hand.
    return api_answer(kService, member, [&]() -> int32_t {
        const std::optional<uint32_t> id = station_of(station);
        if (!id) return kApiFailed;
        // The API takes the id by pointer to non-const, so it gets a copy; whatever a slot writes
        // there is dropped with it.
        uint32_t value = *id;
        return body(&value);
    });
}

}  // namespace

// guard_ is built after the base classes, whose method table it changes. The table is named
// through StationServer_adaptor because NoIntrospection is an interface adaptor too and has a
// table of its own. A new method that changes state has to be added to this list by its exact bus
// name, or any caller the bus policy lets through can use it.
StationServer::StationServer(DBus::Connection& connection, IHvStationApi* api, ISessionListSource& sessions)
    : DBus::ObjectAdaptor(connection, kStationServerPath),
      api_(api),
      sessions_(sessions),
      guard_(*this, kService, StationServer_adaptor::_methods,
             {"SetDisplay90DegreesRightRotation", "SetAutoLogin", "DisableAutoLogin", "SetOneProgramRunning",
              "SetInitialKeyboard", "SetGlobalPropertyUINT32", "CloseSession", "StartSession", "SetResolution"}) {}

StationServer::~StationServer() = default;

void StationServer::GetSessionList(int32_t& result, BusBytes& sessionList, uint32_t& sessionCount) {
    result = api_answer(kService, "GetSessionList", [&] {
        // The lambda fits the API call to list_out, which passes in the buffer and counter to fill
        // and deals with the two bus outputs.
        return list_out([&](ByteBuffer* list, uint32_t* count) { return api_->GetSessionList(list, count); },
                        sessionList, sessionCount);
    });
}

void StationServer::GetStationList(int32_t& result, BusBytes& stationList, uint32_t& stationCount) {
    result = api_answer(kService, "GetStationList", [&] {
        return list_out([&](ByteBuffer* list, uint32_t* count) { return api_->GetStationList(list, count); },
                        stationList, stationCount);
    });
}

void StationServer::GetTerminalInformation(const BusBytes& station, int32_t& result, BusBytes& info) {
    result = on_station("GetTerminalInformation", station, [&](uint32_t* id) {
        // Zeroed, since the record goes out as raw memory: a field the slot leaves alone, or
        // padding, would otherwise carry old stack bytes.
        TerminalInformationRecord record{};
        const int32_t status = api_->GetTerminalInformation(id, &record);
        // On failure `info` is left as it came in, so half-filled records are not sent.
        if (status >= 0) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
            info.assign(bytes, bytes + sizeof record);
        }
        return status;
    });
}

void StationServer::GetKorrelStationFromPID(const BusBytes& pid, int32_t& result, BusBytes& station) {
    // The array holds a process id here, not a station. on_station still fits, as both are decoded
    // the same way from four bytes, and a shorter array fails before the API is asked.
    result = on_station("GetKorrelStationFromPID", pid, [&](uint32_t* key) {
        uint32_t found = 0;
        const int32_t status = api_->GetKorrelStationFromPID(key, &found);
        // The found id goes back in the same four-byte form that the other methods take as
        // `station`, so a caller can pass it on unchanged.
        if (status >= 0) station = u32_bytes(found);
        return status;
    });
}

void StationServer::GetDeviceSN(const BusBytes& station, int32_t& result, BusBytes& sn) {
    result = on_station("GetDeviceSN", station, [&](uint32_t* id) {
        return text_out([&](WideBuffer* text) { return api_->GetDeviceSN(id, text); }, sn);
    });
}

int32_t StationServer::SetDisplay90DegreesRightRotation(const BusBytes& station, const int32_t& multiplyrotation) {
    return on_station("SetDisplay90DegreesRightRotation", station,
                      [&](uint32_t* id) { return api_->SetDisplay90DegreesRightRotation(id, multiplyrotation); });
}

int32_t StationServer::SetAutoLogin(const BusBytes& station, const BusBytes& username, const BusBytes& password) {
    return on_station("SetAutoLogin", station, [&](uint32_t* id) {
        // The texts are decoded only after the station id has proved readable. Two bytes make one
        // character and an odd last byte is dropped: 7 bytes give 3 characters. Both buffers are
        // locals that last until the API call returns.
        WideBuffer user = wide_text_of(username);
        WideBuffer secret = wide_text_of(password);
        return api_->SetAutoLogin(id, &user, &secret);
    });
}

int32_t StationServer::DisableAutoLogin(const BusBytes& station) {
    return on_station("DisableAutoLogin", station, [&](uint32_t* id) { return api_->DisableAutoLogin(id); });
}

void StationServer::GetAutoLogin(const BusBytes& station, int32_t& result, bool& enableautologin, BusBytes& username) {
    // Set before on_station, because with a short array the body never runs and nothing else would
    // give the flag a value. The API writes the flag directly, so unlike `username` it may change
    // even when the status is a failure.
    enableautologin = false;
    result = on_station("GetAutoLogin", station, [&](uint32_t* id) {
        WideBuffer user;
        const int32_t status = api_->GetAutoLogin(id, &enableautologin, &user);
        if (status >= 0) username = bytes_of(user);
        return status;
    });
}

int32_t StationServer::SetOneProgramRunning(const BusBytes& station, const BusBytes& programname,
                                            const BusBytes& runfolder) {
    return on_station("SetOneProgramRunning", station, [&](uint32_t* id) {
        WideBuffer program = wide_text_of(programname);
        WideBuffer folder = wide_text_of(runfolder);
        return api_->SetOneProgramRunning(id, &program, &folder);
    });
}

void StationServer::GetOneProgramRunning(const BusBytes& station, int32_t& result, BusBytes& programname,
                                         BusBytes& runfolder) {
    result = on_station("GetOneProgramRunning", station, [&](uint32_t* id) {
        // Both texts are collected in locals and copied out together after the status check, so a
        // failure does not leave one output filled and the other not.
        WideBuffer program;
        WideBuffer folder;
        const int32_t status = api_->GetOneProgramRunning(id, &program, &folder);
        if (status >= 0) {
            programname = bytes_of(program);
            runfolder = bytes_of(folder);
        }
        return status;
    });
}

void StationServer::GetInitialKeyboard(const BusBytes& station, int32_t& result, bool& numLock, bool& capsLock,
                                       bool& scrollLock) {
    // All three need a value here for the case that the station array is too short and the API is
    // never called.
    numLock = capsLock = scrollLock = false;
    result = on_station("GetInitialKeyboard", station,
                        [&](uint32_t* id) { return api_->GetInitialKeyboard(id, &numLock, &capsLock, &scrollLock); });
}

int32_t StationServer::SetInitialKeyboard(const BusBytes& station, const bool& numLock, const bool& capsLock,
                                          const bool& scrollLock) {
    return on_station("SetInitialKeyboard", station,
                      [&](uint32_t* id) { return api_->SetInitialKeyboard(id, numLock, capsLock, scrollLock); });
}

void StationServer::IsConsoleAvailable(const BusBytes& station, int32_t& result, bool& console) {
    // Stays false when the id cannot be read, so that a failed call does not report a console.
    console = false;
    result =
        on_station("IsConsoleAvailable", station, [&](uint32_t* id) { return api_->IsConsoleAvailable(id, &console); });
}

void StationServer::GetGlobalPropertyUINT32(const uint32_t& stationpropertygroup, const int32_t& property,
                                            int32_t& result, uint32_t& value) {
    value = 0;
    // The property is addressed by group and number, not by a station, so there is no array to
    // decode and no on_station.
    result = api_answer(kService, "GetGlobalPropertyUINT32",
                        [&] { return api_->GetGlobalPropertyUINT32(stationpropertygroup, property, &value); });
}

int32_t StationServer::SetGlobalPropertyUINT32(const uint32_t& stationpropertygroup, const int32_t& property,
                                               const uint32_t& value) {
    return api_answer(kService, "SetGlobalPropertyUINT32", [&] {
        // The API wants a pointer to a value it may change, while the bus argument is const; the
        // copy keeps the argument as it was.
        uint32_t copy = value;
        return api_->SetGlobalPropertyUINT32(stationpropertygroup, property, &copy);
    });
}

int32_t StationServer::CloseSession(const BusBytes& station) {
    return on_station("CloseSession", station, [&](uint32_t* id) { return api_->CloseSession(id); });
}

int32_t StationServer::StartSession(const BusBytes& station) {
    return on_station("StartSession", station, [&](uint32_t* id) { return api_->StartSession(id); });
}

int32_t StationServer::SetResolution(const BusBytes& station, const int32_t& mode) {
    return on_station("SetResolution", station, [&](uint32_t* id) {
        // A copy for the same reason as the id: the API takes the mode by pointer, and `mode` is
        // const.
        int32_t index = mode;
        return api_->SetResolution(id, &index);
    });
}

void StationServer::GetCurrentResolution(const BusBytes& station, int32_t& result, int32_t& mode) {
    // Gives the answer a defined mode when the call fails; 0 alone therefore does not tell a
    // failure, only `result` does.
    mode = 0;
    result = on_station("GetCurrentResolution", station,
                        [&](uint32_t* id) { return api_->GetCurrentResolution(id, &mode); });
}

void StationServer::GetStationForTerminal(const int32_t& terminal, const int32_t& channel, int32_t& result,
                                          int32_t& station) {
    // Without a match on the channel the station stays 0; the caller goes by result.
    station = 0;
    result = api_answer(kService, "GetStationForTerminal", [&] {
        // Failure stands until a session with the terminal's serial number turns up, so an
        // unavailable session list and an unknown terminal give the same answer.
        int32_t found = kApiFailed;
        CxAutoCastPointer<Sessions> sessions;
        if (!sessions_.GetSessions(sessions)) return found;
        std::vector<SessionHolder> cards;
        // Only sessions of this device type are searched; a terminal that has sessions of other
        // types alone is answered as unknown.
        sessions->CollectByType(DEVICE_TYPE_PCI_STATION, cards);
        // Every session is looked at: a later match overrides an earlier one.
        for (SessionHolder& session : cards) {
            // The serial number is cast to the signed type of the bus argument, so numbers above
            // 0x7FFFFFFF match their negative form.
            if (static_cast<int32_t>(session->SerialNumber()) != terminal) continue;
            found = kApiOk;
            const uint32_t id = session->StationId();
            // The low four bits of the id count channels from 1 and the caller counts from 0. For
            // id 0x23 they are 3, so it matches channel 2 and `station` becomes 35.
            if (static_cast<int32_t>(id & 0xF) - 1 == channel) station = static_cast<int32_t>(id);
        }
        return found;
    });
}

void StationServer::GetStationInformation(const int32_t& sn, int32_t& result, BusBytes& info) {
    result = api_answer(kService, "GetStationInformation", [&] {
        HV_LOG(LOG_LEVEL_ERROR, "StationServer::GetStationInformation %d", sn);
        CxAutoCastPointer<Sessions> sessions;
        SessionHolder session;
        // The order matters: `sessions` is used only after GetSessions has succeeded. The number
        // is looked up as a station id, whatever the parameter's name suggests.
        if (!sessions_.GetSessions(sessions) || !sessions->FindByStation(static_cast<uint32_t>(sn), session)) {
            return kApiFailed;
        }
        // The record is a local copy of the session's values, so `info` keeps no tie to the
        // session.
        const StationInformation record = make_station_information(*session);
        info.assign(record.begin(), record.end());
        return kApiOk;
    });
}

}  // namespace com::Halvermoot
