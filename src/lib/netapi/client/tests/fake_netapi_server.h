// A scripted local request server for client tests: it listens on
// 127.0.0.1 (a free port), takes one connection and runs the test's script
// on a thread of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "netapi/request.h"

using Bytes = std::vector<uint8_t>;

// The server's end of the one connection.
class FakePeer {
public:
    explicit FakePeer(int fd) : fd_(fd) {}

    // The next whole message from the client; nothing once it has closed.
    std::optional<Bytes> Read();
    void Send(std::span<const uint8_t> bytes);
    // A reply to `request` with the request's thread id and sequence number.
    void Reply(std::span<const uint8_t> request, int32_t result, uint32_t value = 0,
               std::span<const uint8_t> data = {});
    // A reply with chosen thread id and sequence number.
    void ReplyAs(uint32_t thread_id, uint32_t sequence, int32_t result);
    void Notify();
    // True when the client closed its end (read sees the end of the stream).
    bool ClientClosed();
    void Close();

private:
    int fd_;
};

Bytes reply_bytes(const NetApiRequest& request, int32_t result, uint32_t value, std::span<const uint8_t> data);

class FakeNetApiServer {
public:
    FakeNetApiServer();
    ~FakeNetApiServer();

    int Port() const { return port_; }
    // Accepts the connection and runs `script` on the server thread.
    void Serve(std::function<void(FakePeer&)> script);
    // Waits until the script has ended.
    void Join();

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};
