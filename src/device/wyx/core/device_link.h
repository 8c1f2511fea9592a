// The device's side of the link: the connection, the receive loop with the
// control slot, the slot I/O the plug-ins call through the ClientContext,
// and the start and stop of the plug-ins' run threads.
#pragma once

#include <pthread.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <type_traits>

#include "client_context.h"
#include "device_log.h"
#include "linkwire/client_descriptor_builder.h"
#include "linkwire/handshake_messages.h"

namespace wyx {

// The session codes: wyx's exit status.
constexpr uint32_t kCodeStopped = 0;
constexpr uint32_t kCodeNetworkError = 1;
constexpr uint32_t kCodeDecryptError = 2;
constexpr uint32_t kCodeControlTooBig = 3;
constexpr uint32_t kCodeNoConnection = 4;
constexpr uint32_t kCodeReceiveFailed = 5;
constexpr uint32_t kCodeServerClosed = 6;

constexpr uint32_t kMaxControlBody = 8192;
constexpr std::size_t kProtectedBodyCapacity = 8192;
constexpr std::size_t kDrainPiece = 8192;
constexpr uint16_t kControlSendFlags = 9;

// Control messages the plug-ins send through the context.
constexpr uint32_t kCmdPluginMessage = 0x430;
constexpr uint32_t kPluginValuesKind = 4;
constexpr uint32_t kPluginTextKind = 2;
constexpr std::size_t kPluginTextChars = 260;

using MacReader = std::function<std::optional<linkwire::MacAddress>()>;

class DeviceLink {
public:
    // `settings` holds the options and the profile; the link's own context
    // copies them and adds its services and mutexes.
    DeviceLink(DeviceLog& log, const ClientContext& settings, MacReader read_mac,
               std::chrono::milliseconds receive_timeout);
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // The link whose context this is (plug-ins only hold the context).
    static DeviceLink& Of(ClientContext* context);
    ClientContext& Context() { return holder_.context; }

    // open_connection and CliMsgA; false (logged) when either fails.
    bool ConnectToServer(const char* host, uint16_t port);
    // Takes over a connected socket whose CliMsgA is already sent.
    void UseSocket(int socket) { context_.socket = socket; }
    // Calls `init` of every loaded plug-in, in slot order.
    void InitPlugins();
    // The receive loop until the stop flag, an error or a critical text;
    // then stops the plug-ins and joins their run threads. The session code.
    uint32_t Run();

    // The services of the context (Part of the plug-in interface).
    int SlotRx(SlotRxHeader* header, void* buffer, int size, int* data_offset);
    int SlotTx(linkwire::SlotHeader* header, const void* body);
    bool SendControl(std::span<const uint8_t> body);
    int SlotCall(int slot, uint32_t a, uint32_t b);

    // One control message's handling: 0, or -1 when the session must end.
    int ControlSlot(std::span<uint8_t> body);

    // Closes the socket once; later calls do nothing.
    void CloseSocket();

private:
    enum class Stage { kConnected, kKeyAccepted, kRunning };

    int ReadSlotHeader(linkwire::SlotHeader& header);
    int ReadSlotBody(const linkwire::SlotHeader& header, std::size_t size, uint8_t* buffer, int* data_offset);
    int WriteSlot(linkwire::SlotHeader& header, const void* body);
    bool Drain(uint32_t count);
    void StartRunThreads();
    void StopPlugins();
    void SetCode(uint32_t code);

    int ServerKey(std::span<const uint8_t> body);
    int ServerDescription(std::span<const uint8_t> body);
    int PropertyRequest(std::span<uint8_t> body);
    int HandshakePropertyRequest(std::span<const uint8_t> body);
    bool SendPropertyReply(const linkwire::PropertyReply& reply);

    // The context first, so that a plug-in's pointer to it leads back here.
    struct Holder {
        ClientContext context;
        DeviceLink* link;
    };
    static_assert(std::is_standard_layout_v<Holder>);

    Holder holder_{};
    ClientContext& context_ = holder_.context;
    DeviceLog& log_;
    MacReader read_mac_;
    std::chrono::milliseconds receive_timeout_;
    Stage stage_ = Stage::kConnected;
    std::array<std::optional<pthread_t>, kSlotCount> run_threads_{};
    uint8_t protected_body_[kProtectedBodyCapacity];  // under the send mutex
};

// The descriptor profile from the settings in the context and its slots.
linkwire::ClientDescriptorProfile descriptor_profile(const ClientContext& context);

}  // namespace wyx
