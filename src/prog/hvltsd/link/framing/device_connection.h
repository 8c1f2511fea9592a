// The handshake-time object of a link process: the device socket and what
// the handshake learns about the device, with the blocking reads and writes
// used before the receive thread exists.
#pragma once

#include <sys/types.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "cryptlib/crypt_context.h"
#include "linkwire/client_descriptor.h"

class IDisplayManagerClient;
struct LinkState;
struct SessionStartSettings;

class DeviceConnection {
public:
    explicit DeviceConnection(int socket);
    ~DeviceConnection();
    DeviceConnection(const DeviceConnection&) = delete;
    DeviceConnection& operator=(const DeviceConnection&) = delete;

    int socket = -1;
    uint8_t encrypted = 0;       // the device asked for the encrypted handshake
    int32_t station_number = 0;  // from the device's serial number, 0 until then
    uint32_t process_id = 0;     // getpid(); also the key id of the connection's key pair
    std::array<uint32_t, 3> mac_words{};
    uint8_t key_derivation = 0;
    uint32_t time_mask = 1;

    // The connection's session-crypto context: created before the handshake
    // and taken back after it. The exchange with null lets exactly one party
    // destroy it, whichever thread gets there first.
    void AttachCryptContext(std::unique_ptr<cryptlib::CryptDataContext> context);
    std::unique_ptr<cryptlib::CryptDataContext> TakeCryptContext();
    cryptlib::CryptDataContext* CryptContext() const { return crypt_context_.load(std::memory_order_acquire); }

    // Reads messages until one arrives on `wanted_slot`, dropping the bodies
    // of other slots. `buffer` holds the header and at most `max_body` body
    // bytes behind it. The buffer's start on success, nullptr on failure.
    uint8_t* ReadMessage(std::span<uint8_t> buffer, uint32_t max_body, uint16_t wanted_slot);

    // Both loop until the count is complete and retry after a signal; false
    // when the peer closed the connection or on another error.
    bool SendAll(std::span<const uint8_t> data, size_t* sent = nullptr);
    bool RecvAll(std::span<uint8_t> data, size_t* received = nullptr, int flags = 0);

    // A critical text for the device (control message 0x10A), which ends
    // its session; the outcome of the send is not examined.
    void SendText(const char* text);

    // Starts the accepted device's session and runs it until its link ends
    // (session_start.h): 0 when it ran, 1 when nothing was created, else the
    // failing result. The descriptor's credentials are wiped. The session's
    // display is started through `display_manager`.
    int StartSession(LinkState& state, linkwire::ClientDescriptor& descriptor, IDisplayManagerClient& display_manager,
                     const SessionStartSettings& settings);

private:
    std::atomic<cryptlib::CryptDataContext*> crypt_context_{nullptr};
};
