/*
 * Plays the server's end of a link over a loopback TCP socket, driven step by step by a test. The
 * constructor opens the listener and records its port; Accept then takes a connection into peer_,
 * which sending, receiving and close detection all use, so it has to succeed first. Outgoing
 * bodies get a slot header in Send and leave through SendBytes; incoming ones arrive through
 * ReadExactly, header first, then as many bytes as it announces. Failures and time-outs come back
 * as false or an empty optional.
 */
#include "fake_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "linkwire/byte_io.h"

namespace wyx_test {

uint32_t WireMessage::Command() const {
    uint32_t command = 0;
    linkwire::GetU32(body, 0, command);
    return command;
}

FakeServer::FakeServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the address is still 0, so the kernel picks a free one and getsockname reads it
    // back. If a step fails, port_ stays 0.
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener_, 4) == 0 &&
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port_ = ntohs(address.sin_port);
    }
}

FakeServer::~FakeServer() {
    Close();
    if (listener_ >= 0) close(listener_);
}

bool FakeServer::Accept(std::chrono::milliseconds timeout) {
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, int(timeout.count())) != 1) return false;
    peer_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    return peer_ >= 0;
}

void FakeServer::Close() {
    if (peer_ >= 0) close(peer_);
    peer_ = -1;
}

bool FakeServer::SendBytes(std::span<const uint8_t> bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE could end the test process.
        const ssize_t n = send(peer_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += std::size_t(n);
    }
    return true;
}

bool FakeServer::Send(uint16_t slot, std::span<const uint8_t> body) {
    std::vector<uint8_t> message(linkwire::kSlotHeaderSize + body.size());
    const linkwire::SlotHeader header{uint32_t(body.size()), linkwire::kSlotHeaderFlags, slot, 0};
    linkwire::PutBytes(message, 0, linkwire::RecordBytes(header));
    linkwire::PutBytes(message, linkwire::kSlotHeaderSize, body);
    return SendBytes(message);
}

bool FakeServer::ReadExactly(uint8_t* data, std::size_t size, std::chrono::milliseconds timeout) {
    for (std::size_t done = 0; done < size;) {
        pollfd waiting{peer_, POLLIN, 0};
        // The time-out covers each wait for more data, not the whole read, so a slow but steady
        // sender does not fail.
        if (poll(&waiting, 1, int(timeout.count())) != 1) return false;
        const ssize_t n = recv(peer_, data + done, size - done, 0);
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

std::optional<WireMessage> FakeServer::Receive(std::chrono::milliseconds timeout) {
    WireMessage message;
    uint8_t header[linkwire::kSlotHeaderSize];
    if (!ReadExactly(header, sizeof header, timeout)) return std::nullopt;
    std::memcpy(&message.header, header, sizeof header);
    // Bounds the announced length to 1 MiB before it is used to allocate the body.
    if (message.header.length > (1u << 20)) return std::nullopt;
    message.body.resize(message.header.length);
    if (!ReadExactly(message.body.data(), message.body.size(), timeout)) return std::nullopt;
    return message;
}

bool FakeServer::SeesClose(std::chrono::milliseconds timeout) {
    // Data still queued before the close is read and dropped one byte at a time; end of stream or
    // a receive error counts as closed.
    uint8_t byte;
    pollfd waiting{peer_, POLLIN, 0};
    while (poll(&waiting, 1, int(timeout.count())) == 1) {
        const ssize_t n = recv(peer_, &byte, 1, 0);
        if (n <= 0) return true;
    }
    return false;
}

std::vector<uint8_t> control_body(uint32_t command, std::size_t size) {
    // At least 4 bytes are allocated so the command word fits, then the body is cut to the
    // requested size: size 2 keeps only the word's first two bytes.
    std::vector<uint8_t> body(std::max<std::size_t>(size, 4), 0);
    linkwire::PutU32(body, 0, command);
    body.resize(size);
    return body;
}

}  // namespace wyx_test
