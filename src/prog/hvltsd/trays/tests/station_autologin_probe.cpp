// Sets a station's automatic log-in through the station API in a process of
// its own, so that a test can run it under pam_wrapper: a request server
// whose session list keeps its files in the given folder, one network session
// for station 77, then SetAutoLogin with the given user and password. Exits
// 0 when the API answered 0, 1 for -1, 2 for any other answer.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cnetapi.h"
#include "kdrv/vdev.h"
#include "records/identity.h"
#include "trays/station_tray.h"

namespace {

WideBuffer wide(const char* latin1) {
    std::vector<uint16_t> units(latin1, latin1 + std::strlen(latin1));
    for (uint16_t& unit : units) unit &= 0xFF;
    return WideBuffer(units.data(), static_cast<uint32_t>(units.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s folder user password\n", argv[0]);
        return 100;
    }
    const std::string dir = argv[1];
    NetApiServerOptions options;
    options.port = 0;
    SessionEnvironment& env = options.session_environment;
    env.korrel_conf = dir + "/korrel.conf";
    env.stations_info = dir + "/stations";
    env.station_file_dir = dir;
    env.opengl_dir = dir;
    env.autologin.config_dir = dir;
    env.autologin.runtime_dir = dir;
    env.user_changed = [](int, const std::string&, bool) {};
    env.create_video_device = [](const VideoDeviceRequest&, int* queue_id) {
        *queue_id = -1;
        return vdev_create(1, 4096);
    };
    auto server = std::make_shared<CNetApi>(std::move(options));
    CxAutoCastPointer<Sessions> sessions;
    server->GetSessions(sessions);
    DeviceRecord record = make_device_record();
    record.device_type = DEVICE_TYPE_NETWORK;
    record.station_id = 77;
    record.model_code = 3000;
    sessions->AddSession(record);

    NetApiSessionSource source([&server] { return server.get(); });
    StationTray tray(source, {env.korrel_conf});
    uint32_t station = 77;
    WideBuffer user = wide(argv[2]), password = wide(argv[3]);
    const ApiResult result = tray.SetAutoLogin(&station, &user, &password);
    sessions = CxAutoCastPointer<Sessions>();
    server.reset();
    return result == 0 ? 0 : result == -1 ? 1 : 2;
}
