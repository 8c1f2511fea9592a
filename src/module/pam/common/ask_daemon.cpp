#include "ask_daemon.h"

#include <security/pam_ext.h>
#include <syslog.h>

#include <cstring>
#include <exception>
#include <mutex>

#include "pam_helpers.h"
#include "rpc_proxy.h"
#include "ts_call_timeout.h"

namespace {

// The bus itself answers for a name nobody owns.
bool names_no_daemon(const DBus::Error& error) {
    const char* name = error.name();
    return name != nullptr && (std::strcmp(name, "org.freedesktop.DBus.Error.ServiceUnknown") == 0 ||
                               std::strcmp(name, "org.freedesktop.DBus.Error.NameHasNoOwner") == 0);
}

// A module has no main to build its client: it keeps one, connected on the
// first question and kept until the program ends (modules that ask stay
// loaded). PAM modules live in threaded programs.
std::mutex client_lock;

RPCClient& module_client() {
    static auto* client = new RPCClient;
    return *client;
}

}  // namespace

bool ask_daemon(pam_handle_t* pamh, const char* display, const char* otherwise,
                const std::function<void(RPCProxy&)>& ask) noexcept {
    std::lock_guard guard(client_lock);
    RPCProxy* proxy = nullptr;
    try {
        proxy = &module_client().Proxy();
    } catch (const std::exception& error) {
        pam_syslog(pamh, LOG_DEBUG, "no system bus: %s", error.what());
        return false;
    } catch (...) {
        pam_syslog(pamh, LOG_DEBUG, "no system bus");
        return false;
    }
    try {
        proxy->set_timeout(TS_CALL_TIMEOUT_MS);
        ask(*proxy);
        return true;
    } catch (const DBus::Error& error) {
        if (names_no_daemon(error)) {
            pam_syslog(pamh, LOG_DEBUG, "no terminal server: %s", error.what());
        } else {
            log_no_daemon_answer(pamh, display, error.name(), otherwise);
        }
    } catch (const std::exception& error) {
        log_no_daemon_answer(pamh, display, error.what(), otherwise);
    } catch (...) {
        log_no_daemon_answer(pamh, display, nullptr, otherwise);
    }
    return false;
}
