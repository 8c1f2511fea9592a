// Test plug-in for the input slot: once running, sends the keyboard and
// mouse messages of the script named by HV_TEST_INPUT_SCRIPT, one a line:
//   key <scancode> [<scancode> ...]          (hexadecimal bytes)
//   mouse <button word> <x> <y>              (decimal)
//   wait <path>                              (until the file exists)
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "linkwire/byte_io.h"
#include "test_plugin.h"

namespace {

constexpr uint16_t kInputSlot = 2;
constexpr uint16_t kKeyboardType = 2;
constexpr uint16_t kMouseType = 3;

ClientContext* g_context = nullptr;
wyx_test_plugin::RunGate g_gate;

std::vector<uint8_t> message_of(const std::string& line) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    std::vector<uint8_t> body(4);
    if (kind == "key") {
        for (std::string code; words >> code;) body.push_back(uint8_t(std::strtoul(code.c_str(), nullptr, 16)));
        linkwire::PutU16(body, 2, kKeyboardType);
    } else if (kind == "mouse") {
        unsigned long buttons = 0, x = 0, y = 0;
        words >> buttons >> x >> y;
        body.resize(12);
        linkwire::PutU16(body, 2, kMouseType);
        linkwire::PutU32(body, 4, uint32_t(buttons));
        linkwire::PutU16(body, 8, uint16_t(x));
        linkwire::PutU16(body, 10, uint16_t(y));
    } else {
        return {};
    }
    linkwire::PutU16(body, 0, uint16_t(body.size() - 2));
    return body;
}

// A "wait <path>" line: holds the script until the file exists, so that
// keys go out once the session is ready for them. False when stopped first.
bool wait_line(const std::string& line) {
    std::istringstream words(line);
    std::string kind, path;
    if (!(words >> kind >> path) || kind != "wait") return true;
    while (access(path.c_str(), F_OK) != 0) {
        if (!g_gate.Wait(std::chrono::milliseconds(100))) return false;
    }
    return true;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) PluginCap cap = {2, 1, 1};

__attribute__((visibility("default"))) int init(ClientContext* context, int) {
    g_context = context;
    return 0;
}

__attribute__((visibility("default"))) void* run(void*) {
    const char* script = std::getenv("HV_TEST_INPUT_SCRIPT");
    std::ifstream lines(script ? script : "");
    for (std::string line; g_gate.Wait(std::chrono::milliseconds(0)) && std::getline(lines, line);) {
        if (!wait_line(line)) break;
        const auto body = message_of(line);
        if (!body.empty()) wyx_test_plugin::send_on_slot(g_context, kInputSlot, body.data(), uint32_t(body.size()));
    }
    g_gate.WaitForStop();
    return nullptr;
}

__attribute__((visibility("default"))) int stop() {
    g_gate.Stop();
    return 0;
}

// The server's hid-control messages are read and not used.
__attribute__((visibility("default"))) int dispatch(SlotRxHeader* header) {
    return wyx_test_plugin::read_body(g_context, header) ? 0 : -1;
}

__attribute__((visibility("default"))) int sass(ClientContext*, uint32_t, uint32_t) { return 0; }

}  // extern "C"
