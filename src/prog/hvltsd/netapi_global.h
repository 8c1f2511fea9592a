// Access to the daemon's one local request server. The server itself and the
// session list it owns join in netapi_start; until then these keep the
// places in start-up and shut-down where the daemon calls them.
#pragma once

class CNetApi;

// Creates the server and starts its listener when none exists; always true.
bool netapi_start();
// Stops the server (registrations, listener, clients) and drops it.
void netapi_stop();
CNetApi* netapi_instance();
