/*
 * Plays the server's end of a client connection over loopback TCP, under the control of a test's
 * script. The constructor listens on a port the kernel picks, Serve starts a thread that accepts
 * one connection, and the script then reads requests and writes replies through the peer. Join or
 * the destructor waits for that thread to finish.
 */
#include "fake_netapi_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "netapi/message.h"
#include "netapi/message_parser.h"
#include "netapi/reply.h"
#include "records/record_bytes.h"

std::optional<Bytes> FakePeer::Read() {
    MessageParser parser(kNetApiServerMessageLimit);
    uint8_t chunk[4096];
    for (;;) {
        if (auto message = parser.Next()) return message;
        if (parser.Failed()) return std::nullopt;
        // The parser lives only for this call, so bytes read beyond one message would be lost with
        // it. Asking for no more than it wants leaves them in the socket: a 64-byte request is
        // read in steps of at most 1, 1, 6 and 56 bytes.
        const size_t wanted = std::min(parser.Wanted(), sizeof chunk);
        const ssize_t count = recv(fd_, chunk, wanted, 0);
        if (count <= 0) return std::nullopt;
        parser.Feed(std::span<const uint8_t>(chunk, static_cast<size_t>(count)));
    }
}

void FakePeer::Send(std::span<const uint8_t> bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a write to a closed client return an error instead of raising
        // SIGPIPE, which would end the test process.
        const ssize_t count = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) return;
        sent += static_cast<size_t>(count);
    }
}

Bytes reply_bytes(const NetApiRequest& request, int32_t result, uint32_t value, std::span<const uint8_t> data) {
    const auto header = record_bytes(make_reply(request, result, value, static_cast<uint32_t>(data.size())));
    Bytes message(header.size() + data.size());
    std::copy(header.begin(), header.end(), message.begin());
    std::copy(data.begin(), data.end(), message.begin() + static_cast<ptrdiff_t>(header.size()));
    return message;
}

void FakePeer::Reply(std::span<const uint8_t> request, int32_t result, uint32_t value, std::span<const uint8_t> data) {
    const std::optional<NetApiRequest> decoded = decode_request(request);
    if (!decoded) throw std::runtime_error("not a request");
    Send(reply_bytes(*decoded, result, value, data));
}

// Decodes no request, so a script can send a reply whose ids match nothing the client sent.
void FakePeer::ReplyAs(uint32_t thread_id, uint32_t sequence, int32_t result) {
    NetApiRequest request;
    request.thread_id = thread_id;
    request.sequence = sequence;
    Send(reply_bytes(request, result, 0, {}));
}

void FakePeer::Notify() {
    NetApiNotifyInfo info;
    info.event = NETAPI_EVENT_SESSION_REMOVED;
    info.station_id = 0x11;
    Send(*build_notification(info, {}));
}

bool FakePeer::ClientClosed() {
    pollfd watched{fd_, POLLIN, 0};
    // Data still waiting also ends the poll; recv then takes one byte of it and the answer is
    // false.
    if (poll(&watched, 1, 5000) != 1) return false;
    uint8_t byte;
    return recv(fd_, &byte, 1, 0) == 0;
}

void FakePeer::Close() {
    if (fd_ >= 0) close(fd_);
    // A script may close the peer itself; the -1 turns Serve's later Close into a no-op.
    fd_ = -1;
}

FakeNetApiServer::FakeNetApiServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still 0 here, so bind picks a free one and getsockname writes it back into the
    // address.
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 4) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("fake server cannot listen");
    }
    port_ = ntohs(address.sin_port);
}

FakeNetApiServer::~FakeNetApiServer() {
    // On Linux this wakes a thread still blocked in accept4, so Join returns even if no client
    // ever connected. The descriptor is closed only after the thread is done with it.
    shutdown(listener_, SHUT_RDWR);
    Join();
    close(listener_);
}

void FakeNetApiServer::Serve(std::function<void(FakePeer&)> script) {
    // A second Serve needs a Join first, because assigning to a thread that is still joinable
    // terminates the program.
    thread_ = std::thread([this, script = std::move(script)] {
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        FakePeer peer(fd);
        script(peer);
        peer.Close();
    });
}

void FakeNetApiServer::Join() {
    if (thread_.joinable()) thread_.join();
}
