/*
 * Runs an accepted device's link with only its control channel attached. RunBareLink builds the
 * link, then the channel on the link's slots, and starts the link thread. From there incoming
 * control messages reach the channel through the dispatcher, while the send loop gives it periodic
 * work. The caller blocks until that thread ends, because the dispatcher and channel live on its
 * stack.
 */
#include "bare_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/msg.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "control_messages.h"
#include "link_state.h"
#include "station_link.h"
#include "station_number.h"
#include "sys/log.h"
#include "usb_attach.h"

namespace {

constexpr auto kControlInterval = std::chrono::milliseconds(40);

class ControlDispatcher : public SlotDispatcher {
public:
    ControlChannel* channel = nullptr;
    void OnSlotMessage(ChannelRole role, std::span<uint8_t> body) override {
        if (role == ChannelRole::Control && channel) HandleControlMessage(*channel, body);
    }
};

// Gives an empty string when the peer is unknown or not IPv4.
std::string peer_address_of(int socket) {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    char text[INET_ADDRSTRLEN] = "";
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &size) != 0 || peer.sin_family != AF_INET ||
        !inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text)) {
        return "";
    }
    return text;
}

int open_station_queue(uint32_t station_id) {
    // Key 0 would be a private queue that nobody shares.
    if (station_id == 0) return -1;
    // Without IPC_CREAT this opens only a queue that already exists; on failure the link still
    // runs, with -1 as its queue.
    int queue = msgget(static_cast<key_t>(station_id), 0600);
    if (queue < 0) HV_LOG(LOG_LEVEL_INFO, "No message queue for station %u: nothing is relayed", station_id);
    return queue;
}

}  // namespace

void ControlOnlySendLoop(ControlChannel& channel) {
    g_link_state.send_loop_pid.store(getpid());
    auto next = std::chrono::steady_clock::now();
    while (g_link_state.running.load() == 1) {
        pause();  // the 10 ms timer wakes us at the latest
        auto now = std::chrono::steady_clock::now();
        if (now < next) continue;
        // Counted from this wake-up, so a late one causes no burst of catch-up ticks. With
        // wake-ups at 0, 10, 20, 30 and 40 ms, work runs at 0 and 40.
        next = now + kControlInterval;
        g_link_state.tick_flags.fetch_or(kTickControl);
        ControlTick(channel);
    }
    g_link_state.send_loop_pid.store(0);
}

int RunBareLink(DeviceConnection& connection, const linkwire::ClientDescriptor& descriptor,
                const DeviceLinkSettings& settings) {
    uint32_t station_id = NetworkStationId(descriptor);
    int queue = open_station_queue(station_id);
    std::string address = peer_address_of(connection.socket);
    HV_LOG(LOG_LEVEL_INFO, "Device %s accepted as station %u", address.c_str(), station_id);

    // The link thread ends, and destroys the link, before these go.
    ControlDispatcher dispatcher;
    ControlChannel* channel = nullptr;
    // The channel needs the link's slots, so it can only be built after the link. The callback
    // therefore captures the pointer by reference and reads it when called; it must be set before
    // the thread starts.
    auto* link = new StationLink(connection.socket, SlotTable{}, dispatcher, nullptr, true,
                                 [&channel](StationLink&) { ControlOnlySendLoop(*channel); });
    connection.socket = -1;
    std::string tool = settings.usbip_path;
    ControlChannel control(link->Slots(), connection.CryptContext(), queue,
                           [tool](const std::string& peer, const std::string& bus_id) { RunUsbAttach(tool, peer, bus_id); },
                           address);
    channel = &control;
    dispatcher.channel = &control;

    pthread_t thread;
    if (int error = pthread_create(&thread, nullptr, StationLinkThread, link); error != 0) {
        HV_LOG(LOG_LEVEL_ERROR, "pthread_create (StationLinkThread) returned error (%d)", error);
        // The link thread, which otherwise destroys the link, never ran.
        delete link;
        return 1;
    }
    pthread_join(thread, nullptr);
    return 0;
}
