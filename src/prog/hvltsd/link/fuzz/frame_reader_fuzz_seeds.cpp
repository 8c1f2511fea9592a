// Writes a few well-formed device streams as starting inputs for the frame
// reader's fuzz target (first byte: the reader and its settings).
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "link/framing/fake_packet_protection.h"
#include "link/testing/frame_builder.h"

namespace {

// The result is longer than the payload by kOverhead. The cipher index must be the one the
// target's slot table gives the channel, 0 for audio and 1 for input.
std::vector<uint8_t> Protected(const std::vector<uint8_t>& payload, int cipher_index) {
    std::vector<uint8_t> out(payload.size() + FakePacketProtection::kOverhead);
    FakePacketProtection().Protect(out, payload, FakePacketProtection::kOverhead, cipher_index);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
        return 2;
    }
    const std::vector<uint8_t> ping = Frame(kControlSlot, ControlBody(0x107, 8));
    const std::vector<uint8_t> payload = {'a', 'u', 'd', 'i', 'o'};
    // An odd mode picks the receive loop, and its bit 1 suspends sending, so 3 is the receive loop
    // while suspended. An even mode picks ReadMessage with a limit of (mode >> 1) * 16: 0x10
    // allows 128 bytes, which the 300-byte frame ahead of the ping exceeds.
    const struct {
        const char* name;
        uint8_t mode;
        std::vector<uint8_t> stream;
    } seeds[] = {
        {"receive_keepalive_and_control", 1, Concat({HeaderOnly(7, 0), ping})},
        {"receive_protected_audio", 1, Concat({Frame(0, Protected(payload, 0)), Frame(4, {1, 2, 3}), ping})},
        {"receive_suspended_input", 3, Concat({Frame(2, Protected(payload, 1)), Frame(1, {9})})},
        {"handshake_drains_data_slot", 0x10, Concat({Frame(3, std::vector<uint8_t>(300, 'x')), ping})},
    };
    // A file that cannot be opened or written ends the run with 1; the folder itself is not
    // created here.
    for (const auto& seed : seeds) {
        std::ofstream out(std::string(argv[1]) + "/" + seed.name, std::ios::binary);
        out.put(static_cast<char>(seed.mode));
        out.write(reinterpret_cast<const char*>(seed.stream.data()), static_cast<std::streamsize>(seed.stream.size()));
        if (!out) return 1;
    }
    return 0;
}
