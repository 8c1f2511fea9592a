#include "console/session_disconnect.h"

#include <QDBusConnection>

#include "terminal_server_proxy.h"

namespace {

constexpr const char* kTerminalService = "com.Halvermoot.TerminalServer";
constexpr const char* kTerminalPath = "/com/Halvermoot/TerminalServer";

class BusSessionDisconnector : public ISessionDisconnector {
public:
    BusSessionDisconnector() : proxy_(kTerminalService, kTerminalPath, QDBusConnection::systemBus()) {}

    ApiResult Disconnect(std::uint32_t station_id) override {
        QDBusPendingReply<> reply = proxy_.disconnect(station_id);
        reply.waitForFinished();
        return reply.isError() ? kApiFailed : kApiOk;
    }

private:
    ComHalvermootTerminalServerInterface proxy_;
};

}  // namespace

std::unique_ptr<ISessionDisconnector> MakeBusSessionDisconnector() {
    return std::make_unique<BusSessionDisconnector>();
}
