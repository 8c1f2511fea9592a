// A question of a PAM module to the daemon through its RPCProxy, which
// waits TS_CALL_TIMEOUT_MS at most for the answer.
#pragma once

#include <security/pam_modules.h>

#include <functional>

class RPCProxy;

// Runs `ask` on the module's RPCProxy; true when it got its answer. A
// daemon that failed or did not answer in time gets the line of
// log_no_daemon_answer, with the bus's name for the failure; no system bus
// or no daemon on it (a host without terminal sessions) only a debug line.
bool ask_daemon(pam_handle_t* pamh, const char* display, const char* otherwise,
                const std::function<void(RPCProxy&)>& ask) noexcept;
