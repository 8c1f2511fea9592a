/*
 * Downloads one file over TFTP and counts its bytes without keeping them. tftp_fetch sends the
 * read request, then acknowledges data block by block on the same socket. The first reply of four
 * bytes or more that is not an error sets the address for later ACKs.
 */
#include "tftp_client.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <vector>

namespace bench {
namespace {

constexpr uint16_t kData = 3;
constexpr uint16_t kAck = 4;
constexpr uint16_t kError = 5;
constexpr uint16_t kOptionAck = 6;
constexpr int kTries = 5;
constexpr int kWaitMs = 2000;

uint16_t load_be16(const uint8_t* bytes) { return uint16_t(bytes[0] << 8 | bytes[1]); }

bool send_ack(int fd, const sockaddr_in& to, uint16_t block) {
    const uint8_t ack[4] = {0, kAck, uint8_t(block >> 8), uint8_t(block)};
    return sendto(fd, ack, sizeof ack, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) == sizeof ack;
}

}  // namespace

std::string tftp_read_request(const std::string& file, unsigned block_size) {
    // The explicit length keeps the leading zero byte, at which a plain literal would end.
    std::string request("\0\1", 2);
    request += file + '\0' + "octet" + '\0' + "blksize" + '\0' + std::to_string(block_size) + '\0';
    return request;
}

long long tftp_fetch(int fd, const sockaddr_in& server, const std::string& file, unsigned block_size) {
    const std::string request = tftp_read_request(file, block_size);
    std::vector<uint8_t> buffer(block_size + 4);
    sockaddr_in peer = server;  // the transfer's own port once it answers
    bool have_peer = false;
    uint16_t expected = 1;
    long long received = 0;
    if (sendto(fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&server), sizeof server) < 0)
        return -1;
    // Counts failed waits since the last new block: five timeouts of two seconds each end the
    // transfer.
    for (int tries = 0; tries < kTries;) {
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, kWaitMs) != 1) {
            ++tries;
            // Resend what the server may have lost: the request, or the last ACK.
            if (!have_peer) {
                sendto(fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&server),
                       sizeof server);
            } else {
                send_ack(fd, peer, uint16_t(expected - 1));
            }
            continue;
        }
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t got = recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (got < 4) continue;
        const uint16_t opcode = load_be16(buffer.data());
        if (opcode == kError) return -1;
        if (!have_peer) {
            peer = from;
            have_peer = true;
        }
        // ACK 0 accepts the options and asks for block 1. If it is lost, the timeout path repeats
        // it, as expected is still 1.
        if (opcode == kOptionAck) {
            send_ack(fd, peer, 0);
            continue;
        }
        if (opcode != kData) continue;
        const uint16_t block = load_be16(buffer.data() + 2);
        if (block == expected) {
            received += got - 4;
            ++expected;
            tries = 0;
        }
        send_ack(fd, peer, block);
        // A short block ends the file: 2048 bytes at block size 1024 take two full blocks and an
        // empty third. The cast keeps the comparison right when expected wraps from 65535 to 0.
        if (block == uint16_t(expected - 1) && static_cast<size_t>(got - 4) < block_size) return received;
    }
    return -1;
}

}  // namespace bench
