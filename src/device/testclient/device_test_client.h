// A device for tests: the device's own descriptor and session cryptography
// (linkwire, wyxcrypt) over one TCP connection, with a reader thread that
// keeps what arrives per slot. Tests run the handshake, send on any slot and
// wait for what comes back; they can spoil each step for failure cases.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "linkwire/client_descriptor_builder.h"
#include "linkwire/handshake_messages.h"
#include "linkwire/link_secrets.h"
#include "session_crypt.h"

namespace hvdev {

using namespace std::chrono_literals;

struct ReceivedMessage {
    uint16_t slot = 0;
    std::vector<uint8_t> body;
    std::chrono::steady_clock::time_point at;

    uint32_t Command() const;  // the first body word, 0 for a shorter body
};

struct DeviceProfile {
    linkwire::ClientDescriptorProfile descriptor = DefaultDescriptor();
    std::optional<linkwire::MacAddress> mac = linkwire::MacAddress{0x00, 0x1B, 0x44, 0x11, 0x3A, 0xB7};
    std::array<uint8_t, 16> system_secret = linkwire::kDefaultSystemSecret;

    static linkwire::ClientDescriptorProfile DefaultDescriptor();
};

// Ways to spoil the device's side of the handshake.
struct HandshakeFaults {
    std::optional<uint32_t> key_bits;    // written over the key size after the key block
    bool flip_section_byte = false;      // one enciphered descriptor byte changed after encryption
    std::optional<uint16_t> wire_flags;  // written over the descriptor's flags in the sent CliMsgB
    bool marker_check_value = false;     // the check value opens with the public marker, not the digest
};

struct HandshakeResult {
    bool accepted = false;
    std::string critical_text;       // the server's 0x10A text when it refused
    std::string failure;             // what went wrong on the device's side
    std::vector<uint8_t> srv_msg_a;  // bodies as received
    std::vector<uint8_t> server_description;
    uint32_t mac_request_value = 0;
};

class DeviceTestClient {
public:
    // Takes `socket` (a connected stream socket) over.
    explicit DeviceTestClient(int socket);
    ~DeviceTestClient();
    DeviceTestClient(const DeviceTestClient&) = delete;
    DeviceTestClient& operator=(const DeviceTestClient&) = delete;

    // A connection to 127.0.0.1:port; nullptr when none could be made.
    static std::unique_ptr<DeviceTestClient> ConnectLoopback(uint16_t port);

    // The whole handshake as the device runs it.
    HandshakeResult Handshake(const DeviceProfile& profile = {}, const HandshakeFaults& faults = {},
                              std::chrono::milliseconds timeout = 20s);

    // Sending. Every message is written whole under the send lock.
    bool SendRaw(std::span<const uint8_t> bytes);
    bool Send(uint16_t slot, std::span<const uint8_t> body, uint16_t flags = 9);
    bool SendControl(std::span<const uint8_t> body) { return Send(linkwire::kControlSlot, body); }
    // Command word, then `payload` as one index-0 packet (after the handshake).
    bool SendProtectedControl(uint32_t command, std::span<const uint8_t> payload);
    // The whole body as one index-0 packet, as a slot whose descriptor entry
    // asks for protection sends it (the input slot by default).
    bool SendProtected(uint16_t slot, std::span<const uint8_t> body);
    // The payload of a protected body from the server; nullopt when it fails its check.
    std::optional<std::vector<uint8_t>> Unprotected(const ReceivedMessage& message, unsigned cipher_index = 0);

    // Takes the first message on `slot` that `match` accepts, waiting for it.
    std::optional<ReceivedMessage> WaitFor(uint16_t slot, const std::function<bool(const ReceivedMessage&)>& match,
                                           std::chrono::milliseconds timeout);
    std::optional<ReceivedMessage> WaitForControl(uint32_t command, std::chrono::milliseconds timeout);
    std::optional<std::string> WaitForCriticalText(std::chrono::milliseconds timeout);
    // Messages that arrived and were not taken, oldest first.
    std::vector<ReceivedMessage> Pending(uint16_t slot);
    // True once the server has closed the connection (within `timeout`).
    bool WaitClosed(std::chrono::milliseconds timeout);
    void Close();

    // After the handshake: the device unprotects 0x10F requests and answers
    // them as the device would (on by default).
    void AnswerPropertyRequests(bool on) { answer_properties_ = on; }
    bool CryptReady() const { return crypt_ready_; }
    wyx::SessionCryptState& Crypt() { return crypt_; }

private:
    void ReadLoop();
    bool AnswerRelayedRequest(std::vector<uint8_t> body);
    std::optional<ReceivedMessage> WaitForHandshakeStep(uint32_t command, std::chrono::steady_clock::time_point end);

    int socket_;
    std::mutex send_mutex_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<ReceivedMessage> received_;
    bool closed_ = false;
    std::atomic<bool> answer_properties_{true};
    std::atomic<bool> crypt_ready_{false};
    std::optional<linkwire::MacAddress> mac_;
    wyx::SessionCryptState crypt_{};
    std::thread reader_;
};

}  // namespace hvdev
