// Plug-ins for the loader's edge cases, one source built several ways:
// CASE_SLOT names the slot in `cap`, CASE_VERSION its first version word,
// and CASE_WITHOUT_SASS leaves out one entry point.
#include "client_context.h"

extern "C" {

__attribute__((visibility("default"))) PluginCap cap = {CASE_SLOT, CASE_VERSION, 1};
__attribute__((visibility("default"))) int init(ClientContext*, int) { return 0; }
__attribute__((visibility("default"))) void* run(void*) { return nullptr; }
__attribute__((visibility("default"))) int stop() { return 0; }
__attribute__((visibility("default"))) int dispatch(SlotRxHeader*) { return 0; }
#ifndef CASE_WITHOUT_SASS
__attribute__((visibility("default"))) int sass(ClientContext*, uint32_t, uint32_t) { return 0; }
#endif
}
