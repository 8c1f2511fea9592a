// Seeds for the receive-loop fuzzer: server streams that reach each command
// of the control slot and a data slot, written into the folder given.
#include <fstream>
#include <string>
#include <vector>

#include "linkwire/control_messages.h"
#include "linkwire/server_messages.h"

namespace {

// Puts a slot header and its body at the end of the stream. The header's length counts the body
// alone, so a reader can step from one message to the next.
void append(std::vector<uint8_t>& stream, uint16_t slot, const std::vector<uint8_t>& body) {
    const linkwire::SlotHeader header{uint32_t(body.size()), 2, slot, 0};
    const auto bytes = linkwire::RecordBytes(header);
    stream.insert(stream.end(), bytes.begin(), bytes.end());
    stream.insert(stream.end(), body.begin(), body.end());
}

// A control body that is zero apart from the command word at offset 0. The size must be at least 4
// for that word to fit.
std::vector<uint8_t> control(uint32_t command, std::size_t size) {
    std::vector<uint8_t> body(size, 0);
    linkwire::PutU32(body, 0, command);
    return body;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    // Sized for header and body together because BuildSrvMsgAKey fills the complete message, which
    // is why seeds[0] starts as a copy rather than through append.
    std::vector<uint8_t> key(linkwire::kSlotHeaderSize + linkwire::kSrvMsgABodySize);
    std::vector<uint8_t> modulus(64, 0x5A);
    modulus.front() = 0xC3;
    linkwire::BuildSrvMsgAKey(key, 3, modulus);

    std::vector<std::vector<uint8_t>> seeds(4);
    seeds[0] = key;
    // The server key has to precede this message: accept_server_description deciphers with the
    // record key that accept_server_key prepares.
    append(seeds[0], linkwire::kControlSlot, control(linkwire::kCmdSrvMsgB, 492));
    auto mac_request = control(linkwire::kCmdHandshakePropertyRequest, 32);
    linkwire::PutU32(mac_request, 12, 1);
    append(seeds[1], linkwire::kControlSlot, mac_request);
    append(seeds[1], linkwire::kControlSlot, control(linkwire::kCmdPing, 9));
    append(seeds[2], 1, std::vector<uint8_t>(3000, 7));
    append(seeds[2], 2, std::vector<uint8_t>(40, 1));
    append(seeds[2], 4, std::vector<uint8_t>(10, 1));
    append(seeds[3], linkwire::kControlSlot, control(linkwire::kCmdPropertyRequest, 40));
    append(seeds[3], linkwire::kControlSlot, control(linkwire::kCmdCriticalText, 12));
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        // The temporary stream is closed at the end of the statement, which flushes the file
        // before the next seed is written.
        std::ofstream(std::string(argv[1]) + "/seed" + std::to_string(i), std::ios::binary)
            .write(reinterpret_cast<const char*>(seeds[i].data()), std::streamsize(seeds[i].size()));
    }
    return 0;
}
