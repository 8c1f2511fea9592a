#include "console/sessions/session_disconnect.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>

#include "terminal_server_proxy.h"

namespace {

constexpr const char* kTerminalService = "com.Halvermoot.TerminalServer";
constexpr const char* kTerminalPath = "/com/Halvermoot/TerminalServer";

class BusSessionDisconnector : public ISessionDisconnector {
public:
    BusSessionDisconnector() : proxy_(kTerminalService, kTerminalPath, QDBusConnection::systemBus()) {}

    void Disconnect(std::uint32_t station_id, std::function<void(ApiResult)> done) override {
        // The watchers are the proxy's children: a reply that comes after
        // this disconnector has gone reaches no one.
        auto* watcher = new QDBusPendingCallWatcher(proxy_.disconnect(station_id), &proxy_);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [done = std::move(done)](QDBusPendingCallWatcher* finished) {
                             finished->deleteLater();
                             done(finished->isError() ? kApiFailed : kApiOk);
                         });
    }

private:
    ComHalvermootTerminalServerInterface proxy_;
};

}  // namespace

std::unique_ptr<ISessionDisconnector> MakeBusSessionDisconnector() {
    return std::make_unique<BusSessionDisconnector>();
}
