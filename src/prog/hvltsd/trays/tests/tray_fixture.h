// What the tray tests share: a real request server whose session list keeps
// its files in the session-list fixture's temp folder, the trays' view of it, sources that
// stand for a missing server or list, and device records by type.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cnetapi.h"
#include "records/device_record.h"
#include "records/identity.h"
#include "sessions_fixture.h"
#include "sys/wiped_buffer.h"
#include "temp_dir.h"
#include "trays/session_list_source.h"

// A server that exists but cannot hand out its session list.
class NoListSource : public ISessionListSource {
public:
    bool ServerExists() override { return true; }
    bool GetSessions(CxAutoCastPointer<Sessions>&) override { return false; }
};

inline DeviceRecord tray_device(uint32_t type, uint32_t station_id, uint32_t serial = 17, uint32_t model = 3000) {
    DeviceRecord record = device(type, station_id);
    record.serial_number = serial;
    record.model_code = model;  // above 299: no identity query
    return record;
}

inline std::vector<uint16_t> units_of(const WideBuffer& buffer) {
    return {buffer.Data(), buffer.Data() + buffer.Count()};
}

inline std::vector<uint16_t> units_of(const std::string& latin1, bool terminated) {
    std::vector<uint16_t> units(latin1.begin(), latin1.end());
    for (uint16_t& unit : units) unit &= 0xFF;
    if (terminated) units.push_back(0);
    return units;
}

inline WideBuffer wide(const std::string& latin1) {
    const std::vector<uint16_t> units = units_of(latin1, false);
    return WideBuffer(units.data(), static_cast<uint32_t>(units.size()));
}

// The session-list fixture's environment, under a real request server.
class TrayTest : public SessionsTest {
protected:
    TrayTest() : server(std::make_shared<CNetApi>(Options())) {}
    ~TrayTest() override { server.reset(); }

    NetApiServerOptions Options() {
        NetApiServerOptions options;
        options.port = 0;
        options.session_environment = Environment();
        return options;
    }

    Sessions& List() {
        CxAutoCastPointer<Sessions> sessions;
        server->GetSessions(sessions);
        return *sessions;  // the server holds it
    }

    SessionHolder Add(DeviceRecord record) {
        List().AddSession(record);
        SessionHolder session;
        EXPECT_TRUE(List().FindByStation(record.station_id, session)) << record.station_id;
        return session;
    }
    SessionHolder Add(uint32_t type, uint32_t station_id, uint32_t serial = 17) {
        return Add(tray_device(type, station_id, serial));
    }

    std::shared_ptr<CNetApi> server;
    NetApiSessionSource source{[this] { return server.get(); }};
    NetApiSessionSource no_server{[] { return static_cast<CNetApi*>(nullptr); }};
    NoListSource no_list;
};
