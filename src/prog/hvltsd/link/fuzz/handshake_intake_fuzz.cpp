// libFuzzer target for what the server's handshake takes from a device:
// CliMsgA, CliMsgB with its protected descriptor, the MAC property reply,
// and a whole device stream through the handshake. The first input byte
// picks the entry; the rest is the device's bytes.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "cryptlib/system_secret.h"
#include "fuzz_feed.h"
#include "link/handshake/server_handshake.h"
#include "sys/log.h"

namespace {

enum Entry : uint8_t { kCliMsgABody = 0, kCliMsgBBody = 1, kPropertyReply = 2, kDeviceStream = 3 };

void DropLine(const char*, void*) {}

// One key pair for every run: making one per input would slow the fuzzer
// to a crawl, and the intake does not depend on which key it is.
cryptlib::KeyPairTable& TableWithKey() {
    static cryptlib::KeyPairTable table;
    static bool made = [] {
        cryptlib::KeyPairRequest pair;
        pair.key_id = static_cast<uint32_t>(getpid());
        pair.bit_count = kServerKeyBits;
        return cryptlib::GenerateKeyPair(table, pair) == cryptlib::kCryptSuccess;
    }();
    (void)made;
    return table;
}

// Reads, and drops, what the server sends, so that its writes never block.
void Drain(int fd) {
    uint8_t sink[4096];
    while (recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    log_open("handshake_intake_fuzz", true, LOG_LEVEL_VERBOSE);
    log_set_sink(DropLine, nullptr);
    cryptlib::DeriveSystemSecret({});
    TableWithKey();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::vector<uint8_t> input(data + 1, data + size);
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
    int buffer = 1 << 20;
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    DeviceConnection connection(pair[0]);
    connection.AttachCryptContext(std::make_unique<cryptlib::CryptDataContext>());
    connection.encrypted = 1;
    linkwire::ClientDescriptor descriptor{};
    try {
        switch (data[0] & 3) {
        case kCliMsgABody: ParseCliMsgA(input); break;
        case kCliMsgBBody:
            connection.key_derivation = (data[0] >> 2) & 1;
            ParseCliMsgB(connection, TableWithKey(), input, descriptor);
            break;
        case kPropertyReply: ParsePropertyReply(connection, input); break;
        case kDeviceStream:
            // Only a plain CliMsgA keeps a run fast; an encrypted one costs a key pair.
            FeedDevice(pair[1], input.data(), input.size());
            Handshake(connection, TableWithKey(),
                      [](DeviceConnection&, const linkwire::ClientDescriptor&) { return 0; });
            Drain(pair[1]);
            break;
        }
    } catch (const HandshakeError&) {
    }
    close(pair[0]);
    close(pair[1]);
    return 0;
}
