#include "device_handshake.h"

#include <pthread.h>

#include "station_link.h"
#include "sys/log.h"

namespace {

// Control messages are answered once the control handling joins.
class DropControlMessages : public SlotDispatcher {
public:
    void OnSlotMessage(ChannelRole, std::span<uint8_t>) override {}
};

}  // namespace

void RunDeviceHandshake(DeviceConnection& connection) {
    static DropControlMessages dispatcher;
    // No video device to attach yet, so nothing keeps the link from running.
    auto* link = new StationLink(connection.socket, SlotTable{}, dispatcher, nullptr, true);
    connection.socket = -1;
    pthread_t thread;
    if (int error = pthread_create(&thread, nullptr, StationLinkThread, link); error != 0) {
        HV_LOG(LOG_LEVEL_ERROR, "pthread_create (StationLinkThread) returned error (%d)", error);
        delete link;
        return;
    }
    pthread_join(thread, nullptr);
}
