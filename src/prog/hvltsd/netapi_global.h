// Access to the daemon's one local request server and the session list it
// owns. netapi_start runs in start-up before any other thread of the daemon,
// netapi_stop at the end.
#pragma once

#include <chrono>
#include <string>

#include "session/sessions.h"
#include "sys/pointer_object.h"

class CNetApi;
class LinkProcessRegistry;
class configFileKorrel;

// Creates the server and starts its listener when none exists; always true
// (a port that cannot be bound leaves the daemon without the server). The
// server's sessions live in `session_environment`; a device record's process
// id counts only when `link_processes` holds it. `link_processes` outlives
// the server (netapi_stop).
bool netapi_start(const LinkProcessRegistry& link_processes, SessionEnvironment session_environment);
// Stops the server (registrations, listener, clients) and drops it.
void netapi_stop();
CNetApi* netapi_instance();
// False without a server; else a new reference to its session list.
bool netapi_get_sessions(CxAutoCastPointer<Sessions>& out);

// The address the server listens on: the setting "ListenAddress" of group
// "netapi" in korrel.conf, loopback when it is not set.
std::string netapi_listen_address(const configFileKorrel& config);
// How long a connection of a peer other than root may idle unregistered:
// the setting "IdleTimeout" (seconds) of group "netapi", 30 when it is not
// set or not above 0.
std::chrono::seconds netapi_idle_timeout(const configFileKorrel& config);
