// The sessions page on its own: a navigation tree with the "Sessions" node,
// the result pane, and a station client whose daemon answers are scripted.
#pragma once

#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "console/core/result_view.h"
#include "console/sessions/session_details.h"
#include "console/sessions/session_disconnect.h"
#include "console/sessions/session_entry.h"
#include "console/sessions/session_item.h"
#include "console/sessions/sessions_mgr.h"
#include "console_test_app.h"
#include "records/station_records.h"
#include "sessions_page_host.h"
#include "station_client.h"

namespace hvtest {

// One session as the scripted daemon reports it.
struct ScriptedSession {
    StationSessionRecord session;
    TerminalInformationRecord terminal;
    // Reported by GetStationInformation; MakeSession leaves it at kNoDisplay, so a test that needs
    // a display sets it afterwards.
    std::int32_t display = kNoDisplay;
};

// The serial number is derived from the session number, so session 4 gets serial 1004. The address
// must already be in network byte order, as nothing here converts it.
inline ScriptedSession MakeSession(std::uint32_t number, std::uint32_t station, std::uint32_t terminal_kind,
                                   std::uint32_t state, std::string_view user = "",
                                   std::uint32_t address_network_order = 0, FileTime start = {}) {
    TerminalInformationFields fields;
    fields.serial_number = 1000 + number;
    fields.model_text = "model";
    fields.version_text = "1.2";
    fields.terminal_kind = terminal_kind;
    fields.device_address_network_order = address_network_order;
    ScriptedSession scripted{make_station_session_record(number, user, station, start, 0),
                             make_terminal_information_record(fields)};
    // The daemon itself reports 200 or 800 only; the page knows every state.
    scripted.session.activity = state;
    return scripted;
}

// The daemon's answers from a list the test changes; every call it gets is
// logged. Only what the sessions page uses is scripted.
class ScriptedStationClient : public HvStationClient {
public:
    // The call is counted before the scripted failure is checked, so list_calls includes failed
    // reads. A failure leaves both outputs untouched, while an empty session list succeeds with a
    // count of 0.
    ApiResult GetSessionList(ByteBuffer* list, uint32_t* count) override {
        ++list_calls;
        if (list_fails) return kApiFailed;
        list->Resize(static_cast<uint32_t>(sessions.size() * sizeof(StationSessionRecord)));
        // Records lie back to back without a header, record i starting at i *
        // sizeof(StationSessionRecord), so the buffer must have its full size before the copying
        // starts.
        for (std::size_t index = 0; index < sessions.size(); ++index)
            std::memcpy(list->Data() + index * sizeof(StationSessionRecord), &sessions[index].session,
                        sizeof(StationSessionRecord));
        *count = static_cast<uint32_t>(sessions.size());
        return kApiOk;
    }
    ApiResult GetTerminalInformation(uint32_t* station, TerminalInformationRecord* record) override {
        const ScriptedSession* found = Find(*station);
        if (!found) return kApiFailed;
        *record = found->terminal;
        return kApiOk;
    }
    // Unlike the terminal read, this fills the output even when it fails: the record then carries
    // the requested station id and kNoDisplay. The caller's buffer must hold a whole
    // StationInformationRecord.
    ApiResult GetStationInformation(uint32_t* station, uint8_t* info) override {
        const ScriptedSession* found = Find(*station);
        StationInformationRecord record{};
        record.station_id = *station;
        record.display = found ? found->display : kNoDisplay;
        std::memcpy(info, &record, sizeof record);
        return found ? kApiOk : kApiFailed;
    }
    ApiResult StartSession(uint32_t* station) override {
        started.push_back(*station);
        return kApiOk;
    }
    // Only the log changes: the session stays in the list, so later reads still report it until
    // the test removes it.
    ApiResult CloseSession(uint32_t* station) override {
        closed.push_back(*station);
        return kApiOk;
    }
    // The answer is the same for every station and does not follow earlier SetResolution calls.
    ApiResult GetCurrentResolution(uint32_t*, int32_t* index) override {
        *index = 2;
        return kApiOk;
    }
    ApiResult SetResolution(uint32_t* station, int32_t* index) override {
        resolutions.emplace_back(*station, *index);
        return kApiOk;
    }

    // The first entry with the station id wins. The result points into the sessions vector, so it
    // must not be kept across a change to that list.
    const ScriptedSession* Find(uint32_t station) const {
        for (const ScriptedSession& scripted : sessions)
            if (scripted.session.station_id == station && !terminal_fails.count(station)) return &scripted;
        return nullptr;
    }

    std::vector<ScriptedSession> sessions;
    // A station is failed by having a key here, whatever the bool holds. This affects both the
    // terminal and station information reads, but not the session list.
    std::map<uint32_t, bool> terminal_fails;
    bool list_fails = false;
    int list_calls = 0;
    std::vector<uint32_t> started;
    std::vector<uint32_t> closed;
    std::vector<std::pair<uint32_t, int32_t>> resolutions;
};

class RecordingDisconnector : public ISessionDisconnector {
public:
    explicit RecordingDisconnector(std::vector<uint32_t>& log) : log_(log) {}
    // Completion is reported synchronously, before Disconnect returns, and the id is logged first
    // so that the callback already finds it in the log.
    void Disconnect(std::uint32_t station_id, std::function<void(ApiResult)> done) override {
        log_.push_back(station_id);
        done(kApiOk);
    }

private:
    std::vector<uint32_t>& log_;
};

// Made before the page host, which is given the client.
struct ScriptedClientHolder {
    // Qt requires the application object before any widget is constructed, and the page host's
    // tree and pane are widgets.
    QApplication& app = ConsoleTestApp();
    ScriptedStationClient client;
};

// The order of the bases matters: the holder is constructed before the page host and destroyed
// after it, so the client outlives the page that uses it.
class SessionsFixture : public ::testing::Test, protected ScriptedClientHolder, protected SessionsPageHost {
protected:
    SessionsFixture() : SessionsPageHost(&client) {
        // The disconnector keeps a reference to the vector, which is already constructed when this
        // body runs.
        page->SetDisconnector(std::make_unique<RecordingDisconnector>(disconnected));
    }

    std::vector<uint32_t> disconnected;
};

}  // namespace hvtest
