// The device's receive loop under libFuzzer: the input is what a server
// sends, read through a socket pair by the real loop, control slot and slot
// I/O, with a plug-in on slot 1 that reads its bodies.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "device_link.h"

namespace {

ClientContext* g_context = nullptr;
const PluginCap kVideoCap = {1, 1, 1};

int fuzz_init(ClientContext* context, int) {
    g_context = context;
    return 0;
}
void* fuzz_run(void*) { return nullptr; }
int fuzz_stop() { return 0; }
// Reads half of each body in pieces; the loop drops the rest.
int fuzz_dispatch(SlotRxHeader* header) {
    uint8_t piece[512];
    int offset = 0;
    for (uint32_t wanted = header->remaining / 2; wanted > 0;) {
        const int n =
            g_context->slot_rx(g_context, header, piece, int(std::min<uint32_t>(wanted, sizeof piece)), &offset);
        if (n <= 0 || n == 6) break;
        wanted -= std::min<uint32_t>(wanted, uint32_t(n));
    }
    return 0;
}
int fuzz_sass(ClientContext*, uint32_t, uint32_t) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 0;
    // The server's side: sends the input, then drains what the device answers.
    std::thread server([&] {
        for (size_t sent = 0; sent < size;) {
            const ssize_t n = send(ends[1], data + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += size_t(n);
        }
        shutdown(ends[1], SHUT_WR);
        uint8_t sink[4096];
        while (recv(ends[1], sink, sizeof sink, 0) > 0) {
        }
    });
    {
        wyx::DeviceLog log(0);
        ClientContext settings{};
        settings.width = 1024;
        settings.height = 768;
        settings.depth = 16;
        settings.slots[1] = {&kVideoCap, fuzz_init, fuzz_run, fuzz_stop, fuzz_dispatch, fuzz_sass, 0, 0, 0};
        settings.slots[2] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 1, 1};
        wyx::DeviceLink link(
            log, settings,
            [] {
                return std::optional<linkwire::MacAddress>(linkwire::MacAddress{1, 2, 3, 4, 5, 6});
            },
            std::chrono::milliseconds(200));
        link.UseSocket(ends[0]);
        link.InitPlugins();
        link.Run();
    }
    server.join();
    close(ends[1]);
    return 0;
}
