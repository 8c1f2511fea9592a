// What the tray tests share: a real request server whose session list keeps
// its files in a private temp folder, the trays' view of it, sources that
// stand for a missing server or list, and device records by type.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cnetapi.h"
#include "kdrv/vdev.h"
#include "records/device_record.h"
#include "records/identity.h"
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
    DeviceRecord record = make_device_record();
    record.device_type = static_cast<uint16_t>(type);
    record.station_id = station_id;
    record.serial_number = serial;
    record.model_code = model;  // above 299: no identity query
    record.width = 1024;
    record.height = 768;
    record.depth = 16;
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

class TrayTest : public ::testing::Test {
protected:
    TrayTest() : server(std::make_shared<CNetApi>(Options())) {}
    ~TrayTest() override { server.reset(); }

    NetApiServerOptions Options() {
        NetApiServerOptions options;
        options.port = 0;
        SessionEnvironment& env = options.session_environment;
        env.korrel_conf = dir.File("korrel.conf");
        env.stations_info = dir.File("stations");
        env.station_file_dir = dir.Path();
        env.opengl_dir = dir.Path();
        env.autologin.config_dir = dir.Path();
        env.autologin.runtime_dir = dir.Path();
        // A log-in here must not reach the machine's own USB volumes.
        env.user_changed = [](int, const std::string&, bool) {};
        // Network sessions need a video device to stay listed: a stand-in
        // that is never mapped.
        env.create_video_device = [](const VideoDeviceRequest&, int* queue_id) {
            *queue_id = -1;
            return vdev_create(1, 4096);
        };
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

    TempDir dir;
    std::shared_ptr<CNetApi> server;
    NetApiSessionSource source{[this] { return server.get(); }};
    NetApiSessionSource no_server{[] { return static_cast<CNetApi*>(nullptr); }};
    NoListSource no_list;
};
