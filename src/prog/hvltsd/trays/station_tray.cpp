// StationTray: its guards, the lists, starting and closing sessions, and the
// information on a terminal.
#include "trays/station_tray.h"

#include <cstdio>
#include <cstring>

#include "records/identity.h"
#include "records/model_text.h"
#include "sys/log.h"
#include "trays/api_buffers.h"

StationTray::StationTray(ISessionListSource& sessions, StationTrayPaths paths)
    : sessions_(sessions), config_(std::move(paths.korrel_conf)), console_program_(std::move(paths.console_program)) {}

StationTray::~StationTray() = default;

// Folds a missing server and a missing list into one false, which the callers here answer with
// kApiListUnavailable. FindStation keeps the two cases apart through session_list_or_error.
bool StationTray::SessionList(CxAutoCastPointer<Sessions>& sessions) {
    return sessions_.ServerExists() && sessions_.GetSessions(sessions);
}

ApiResult StationTray::FindStation(const uint32_t* station, SessionHolder& session) {
    CxAutoCastPointer<Sessions> sessions;
    if (const ApiResult listed = session_list_or_error(sessions_, sessions); listed != kApiOk) return listed;
    // The null test comes first because the lookup dereferences station; a null station is
    // answered like an unknown one.
    if (!station || !sessions->FindByStation(*station, session)) return kApiNoSession;
    return kApiOk;
}

// Hands back the list rather than the session, because the resolution calls go through Sessions
// with the station as their key. After kApiOk the station is known to be non-null, so the callers
// dereference it without a test of their own.
ApiResult StationTray::FindCardStation(const uint32_t* station, CxAutoCastPointer<Sessions>& sessions) {
    if (!SessionList(sessions)) return kApiListUnavailable;
    // Resolutions belong to a card's stations: any other session has none,
    // and its id would name no card.
    SessionHolder session;
    // The order matters: session may be read only once the lookup has filled it.
    if (!station || !sessions->FindByStation(*station, session) || session->DeviceType() != DEVICE_TYPE_PCI_STATION)
        return kApiFailed;
    return kApiOk;
}

// Sessions of another type, such as a USB box, stay out of GetSessionList and GetStationList, and
// GetTerminalInformation finds no details for them.
std::vector<SessionHolder> StationTray::ListedSessions(Sessions& sessions) {
    std::vector<SessionHolder> listed;
    sessions.CollectByType(DEVICE_TYPE_NETWORK, listed);
    sessions.CollectByType(DEVICE_TYPE_PCI_STATION, listed);
    return listed;
}

// The key is matched as a display number, not as a process id.
ApiResult StationTray::GetKorrelStationFromPID(uint32_t* key, uint32_t* station) {
    CxAutoCastPointer<Sessions> sessions;
    if (const ApiResult listed = session_list_or_error(sessions_, sessions); listed != kApiOk) return listed;
    SessionHolder session;
    if (!key || !sessions->FindByDisplay(static_cast<int32_t>(*key), session)) return kApiNoSessionOnDisplay;
    // The station pointer is optional; with null, the result alone tells whether the display has a
    // session.
    if (station) *station = session->StationId();
    return kApiOk;
}

// The list is not emptied first: entries go behind whatever it already holds, while count covers
// only the new ones. Without a session list neither output is touched.
ApiResult StationTray::ListEach(ByteBuffer* list, uint32_t* count,
                                const std::function<void(Session&, ByteBuffer&)>& entry) {
    CxAutoCastPointer<Sessions> sessions;
    if (!SessionList(sessions)) {
        HV_LOG(LOG_LEVEL_ERROR, "API Problem");
        return kApiListUnavailable;
    }
    *count = 0;
    for (SessionHolder& session : ListedSessions(*sessions)) {
        entry(*session, *list);
        ++*count;
    }
    return kApiOk;
}

// Each session adds one record of fixed size, so a reader finds the next one by stepping
// sizeof(StationSessionRecord) bytes, count times.
ApiResult StationTray::GetSessionList(ByteBuffer* list, uint32_t* count) {
    return ListEach(list, count, [](Session& session, ByteBuffer& bytes) {
        SessionRecord fields{};
        session.FillRecord(fields);
        const StationSessionRecord record =
            make_station_session_record(session.SessionNumber(), session.UserName(), session.StationId(),
                                        FileTime{fields.start_time_low, fields.start_time_high}, fields.state);
        append_bytes(bytes, &record, sizeof record);
    });
}

// Adds four bytes per session in the machine's own byte order: three sessions give 12 bytes and a
// count of 3.
ApiResult StationTray::GetStationList(ByteBuffer* list, uint32_t* count) {
    return ListEach(list, count, [](Session& session, ByteBuffer& bytes) {
        const uint32_t station_id = session.StationId();
        append_bytes(bytes, &station_id, sizeof station_id);
    });
}

ApiResult StationTray::StartSession(uint32_t* station) {
    CxAutoCastPointer<Sessions> sessions;
    if (!SessionList(sessions)) return kApiListUnavailable;
    return station && sessions->StartSession(SESSION_KEY_STATION, *station) == 0 ? kApiOk : kApiFailed;
}

ApiResult StationTray::CloseSession(uint32_t* station) {
    CxAutoCastPointer<Sessions> sessions;
    if (!SessionList(sessions)) return kApiListUnavailable;
    // RemoveSession reports success as true, whereas StartSession above reports it as 0, so the
    // two tests must not be made alike.
    return station && sessions->RemoveSession(SESSION_KEY_STATION, *station) ? kApiOk : kApiFailed;
}

// Answers kApiOk even when no listed session has the station. In that case only station_count is
// written and the record's other fields keep the caller's values; a match replaces the whole
// record, with the same count in it.
ApiResult StationTray::GetTerminalInformation(uint32_t* station, TerminalInformationRecord* record) {
    CxAutoCastPointer<Sessions> sessions;
    if (!SessionList(sessions)) return kApiListUnavailable;
    const std::vector<SessionHolder> listed = ListedSessions(*sessions);
    std::vector<SessionHolder> card_sessions;
    sessions->CollectByType(DEVICE_TYPE_PCI_STATION, card_sessions);

    // A null station is searched for as station 0 instead of being refused.
    const uint32_t wanted = station ? *station : 0;
    // Each session on the same card as the wanted station adds 1: of three card sessions, two on
    // that card give 2.
    uint32_t on_card = 0;
    for (const SessionHolder& session : card_sessions)
        on_card += pci_card_of(session->StationId()) == pci_card_of(wanted);
    record->station_count = on_card;

    for (const SessionHolder& session : listed) {
        if (session->StationId() != wanted) continue;
        SessionRecord fields{};
        session->FillRecord(fields);
        TerminalInformationFields info;
        info.serial_number = fields.serial_number;
        // The model and version are named locals so that their texts still exist when the record
        // is made, even if info only refers to them.
        const std::string model = model_text(session->ModelCode());
        const std::string version = session->VersionText();
        info.model_text = model;
        info.version_text = version;
        info.terminal_kind = terminal_kind_of(session->DeviceType());
        info.station_count = on_card;
        info.device_address_network_order = fields.device_address;
        info.port_number = multi_port_number(session->ModelCode(), wanted);
        *record = make_terminal_information_record(info);
        // The first match wins, and a network session comes before a card session with the same
        // station.
        break;
    }
    return kApiOk;
}

ApiResult StationTray::GetDeviceSN(uint32_t* station, WideBuffer* serial) {
    return OnStation(station, [&](Session& session) {
        // The longest text, -2147483648 and its space, takes 12 characters and a terminator, so 16
        // bytes are enough. Serial number 4711 reaches the caller as five units, the last one the
        // space.
        char text[16];
        std::snprintf(text, sizeof text, "%d ", static_cast<int>(session.SerialNumber()));
        set_unterminated_wide_text(text, *serial);
        return kApiOk;
    });
}

ApiResult StationTray::SetResolution(uint32_t* station, int32_t* index) {
    CxAutoCastPointer<Sessions> sessions;
    if (const ApiResult found = FindCardStation(station, sessions); found != kApiOk) return found;
    return sessions->SetResolution(SESSION_KEY_STATION, *station, *index) == 0 ? kApiOk : kApiFailed;
}

ApiResult StationTray::GetCurrentResolution(uint32_t* station, int32_t* index) {
    CxAutoCastPointer<Sessions> sessions;
    if (const ApiResult found = FindCardStation(station, sessions); found != kApiOk) return found;
    // The query writes to a local, so index keeps its old value when it fails.
    int current = 0;
    if (sessions->GetCurrentResolution(SESSION_KEY_STATION, *station, current) != 0) return kApiFailed;
    *index = current;
    return kApiOk;
}
