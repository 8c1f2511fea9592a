// Test plug-in for the audio slot: sends every message it receives back on
// the same slot.
#include <vector>

#include "test_plugin.h"

namespace {

ClientContext* g_context = nullptr;
wyx_test_plugin::RunGate g_gate;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) PluginCap cap = {0, 1, 1};

__attribute__((visibility("default"))) int init(ClientContext* context, int) {
    g_context = context;
    return 0;
}

__attribute__((visibility("default"))) void* run(void*) {
    g_gate.WaitForStop();
    return nullptr;
}

__attribute__((visibility("default"))) int stop() {
    g_gate.Stop();
    return 0;
}

__attribute__((visibility("default"))) int dispatch(SlotRxHeader* header) {
    const auto body = wyx_test_plugin::read_body(g_context, header);
    if (!body) return -1;
    return wyx_test_plugin::send_on_slot(g_context, 0, body->data(), uint32_t(body->size()));
}

__attribute__((visibility("default"))) int sass(ClientContext*, uint32_t a, uint32_t b) { return int(a + b); }

}  // extern "C"
