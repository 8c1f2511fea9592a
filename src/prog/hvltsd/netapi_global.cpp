/*
 * Keeps the daemon's request server in one shared pointer behind a mutex. Starting reads the
 * address and the idle time-out from the settings, builds the server and starts it while the mutex
 * is held, so the accessors see either no server or one whose start has returned.
 */
#include "netapi_global.h"

#include <memory>
#include <mutex>

#include "cnetapi.h"
#include "config/config_file.h"
#include "link_registry.h"
#include "sys/log.h"
#include "sys/sync.h"

namespace {

constexpr int kStopPauseMs = 1000;

std::mutex g_lock;
std::shared_ptr<CNetApi> g_netapi;

}  // namespace

std::string netapi_listen_address(const configFileKorrel& config) {
    const std::string address = config.GetString(kNetApiSettingsGroup, kNetApiListenAddressKey);
    return address.empty() ? kNetApiDefaultListenAddress : address;
}

std::chrono::seconds netapi_idle_timeout(const configFileKorrel& config) {
    int seconds = 0;
    if (!config.GetInt(kNetApiSettingsGroup, kNetApiIdleTimeoutKey, &seconds)) return kNetApiDefaultIdleTimeout;
    if (seconds <= 0) {
        HV_LOG(LOG_LEVEL_ERROR, "korrel.conf [%s] %s=%d is no time-out: %lld s is used", kNetApiSettingsGroup,
               kNetApiIdleTimeoutKey, seconds, static_cast<long long>(kNetApiDefaultIdleTimeout.count()));
        return kNetApiDefaultIdleTimeout;
    }
    return std::chrono::seconds(seconds);
}

bool netapi_start(const LinkProcessRegistry& link_processes, SessionEnvironment session_environment) {
    std::lock_guard guard(g_lock);
    if (g_netapi) return true;
    NetApiServerOptions options;
    const configFileKorrel config;
    options.listen_address = netapi_listen_address(config);
    options.idle_timeout = netapi_idle_timeout(config);
    options.is_link_process = [&link_processes](pid_t pid) { return link_processes.Contains(pid); };
    options.session_environment = std::move(session_environment);
    g_netapi = std::make_shared<CNetApi>(std::move(options));
    g_netapi->Start();
    return true;
}

void netapi_stop() {
    std::shared_ptr<CNetApi> api;
    {
        // Only the copy is made under g_lock. Stop and the pause run without it, so a thread that
        // asks for the sessions meanwhile is not blocked, and still finds the server.
        std::lock_guard guard(g_lock);
        api = g_netapi;
    }
    if (!api) return;
    api->Stop();
    sleep_ms(kStopPauseMs);
    std::lock_guard guard(g_lock);
    // `api` still holds a reference here and is destroyed after `guard`, so this thread never runs
    // the server's destructor under g_lock.
    g_netapi.reset();
}

CNetApi* netapi_instance() {
    std::lock_guard guard(g_lock);
    // The raw pointer carries no reference: it is good only until netapi_stop has dropped the
    // server.
    return g_netapi.get();
}

bool netapi_get_sessions(CxAutoCastPointer<Sessions>& out) {
    std::lock_guard guard(g_lock);
    if (!g_netapi) return false;
    return g_netapi->GetSessions(out);
}
