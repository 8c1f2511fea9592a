// A scripted server for the device's tests: one loopback listener, one
// accepted connection, and reads and writes of whole link messages with
// generous time-outs.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "linkwire/slot_header.h"

namespace wyx_test {

using namespace std::chrono_literals;

struct WireMessage {
    linkwire::SlotHeader header{};
    std::vector<uint8_t> body;
    uint32_t Command() const;
};

class FakeServer {
public:
    FakeServer();
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    uint16_t Port() const { return port_; }
    bool Accept(std::chrono::milliseconds timeout = 20s);

    bool SendBytes(std::span<const uint8_t> bytes);
    bool Send(uint16_t slot, std::span<const uint8_t> body);
    bool SendControl(std::span<const uint8_t> body) { return Send(linkwire::kControlSlot, body); }
    std::optional<WireMessage> Receive(std::chrono::milliseconds timeout = 20s);
    // True when the device closed the connection within `timeout`.
    bool SeesClose(std::chrono::milliseconds timeout = 20s);
    void Close();

private:
    bool ReadExactly(uint8_t* data, std::size_t size, std::chrono::milliseconds timeout);

    int listener_ = -1;
    int peer_ = -1;
    uint16_t port_ = 0;
};

// A control body: the command word, then `size` - 4 bytes of zero.
std::vector<uint8_t> control_body(uint32_t command, std::size_t size);

}  // namespace wyx_test
