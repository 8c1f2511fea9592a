// The real hvltsd in a private sandbox, its StationServer and SystemServer
// called through dbus-send and their replies read back into values.
#pragma once

#include "dbus_send_reply.h"
#include "terminal_server_fixture.h"

namespace hvtest {

constexpr const char* kAccessDeniedReply = "Error org.freedesktop.DBus.Error.AccessDenied";

struct ApiReply {
    int status = -1;
    std::vector<BusValue> values;
    std::string err;
};

// The station array of a station id, as dbus-send writes it.
inline std::string station_arg(uint32_t id) {
    return "array:byte:" + std::to_string(id & 0xFF) + "," + std::to_string((id >> 8) & 0xFF) + "," +
           std::to_string((id >> 16) & 0xFF) + "," + std::to_string(id >> 24);
}

class ApiServerFixture : public TerminalServerFixture {
protected:
    // `service` is "StationServer" or "SystemServer".
    ApiReply Api(const std::string& service, const std::string& member, const std::vector<std::string>& args = {},
                 uid_t uid = 0) {
        const BusReply reply = RunAs(dbus_send_argv("--system", service, member, args), uid);
        return {reply.status, parse_dbus_send(reply.out), reply.err};
    }
    ApiReply Station(const std::string& member, const std::vector<std::string>& args = {}, uid_t uid = 0) {
        return Api("StationServer", member, args, uid);
    }
    ApiReply System(const std::string& member, const std::vector<std::string>& args = {}, uid_t uid = 0) {
        return Api("SystemServer", member, args, uid);
    }
};

}  // namespace hvtest
