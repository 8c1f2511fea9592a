#include "netapi_global.h"

namespace {
CNetApi* g_netapi = nullptr;
}

bool netapi_start() { return true; }

void netapi_stop() { g_netapi = nullptr; }

CNetApi* netapi_instance() { return g_netapi; }
