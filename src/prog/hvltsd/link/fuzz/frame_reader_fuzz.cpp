// libFuzzer target for the two readers of framed device messages: the
// receive loop of a running link and the handshake's ReadMessage. The first
// input byte picks the reader and its settings; the rest is what the device
// sends.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_feed.h"
#include "link/common/link_state.h"
#include "link/framing/device_connection.h"
#include "link/framing/fake_packet_protection.h"
#include "link/framing/slot_io.h"
#include "link/handshake/descriptor_channels.h"
#include "sys/log.h"

namespace {

// A descriptor as a device would send it: audio protected with cipher
// index 0, input with index 1, then video, USB and stream in the clear.
SlotTable DeviceSlots() {
    struct Channel {
        const char* name;
        uint16_t mode;
    };
    const Channel channels[] = {
        {"HTSAUDIO", 0x100}, {"MRVCARD ", 0}, {"VIRTHID ", 0x300}, {"HTSAVST ", 0}, {"HTSXHCI ", 0},
    };
    std::vector<uint8_t> descriptor(1540, 0);
    descriptor[22] = static_cast<uint8_t>(std::size(channels));
    for (size_t i = 0; i < std::size(channels); ++i) {
        memcpy(&descriptor[24 + 16 * i], channels[i].name, 8);
        descriptor[24 + 16 * i + 14] = static_cast<uint8_t>(channels[i].mode);
        descriptor[24 + 16 * i + 15] = static_cast<uint8_t>(channels[i].mode >> 8);
    }
    SlotTable slots;
    MatchDescriptorChannels(descriptor, slots);
    return slots;
}

class TouchingDispatcher : public SlotDispatcher {
public:
    void OnSlotMessage(ChannelRole role, std::span<uint8_t> body) override {
        // Read every byte, so that a body outside its buffer shows up under ASan.
        for (uint8_t byte : body) sum_ += byte + static_cast<int>(role);
    }

private:
    unsigned sum_ = 0;
};

void DropLine(const char*, void*) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    log_open("frame_reader_fuzz", true, LOG_LEVEL_VERBOSE);
    log_set_sink(DropLine, nullptr);  // format every line, print none
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    uint8_t mode = data[0];
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
    FeedDevice(pair[1], data + 1, size - 1);

    if (mode & 1) {
        static const SlotTable slots = DeviceSlots();
        FakePacketProtection protection;
        TouchingDispatcher dispatcher;
        LinkState state;
        SlotLink link{state, pair[0], slots, &protection};
        state.running.store(1);
        state.sending_suspended.store(mode & 2 ? kSendingSuspendedByRun : 0);
        ReceiveSlotMessages(link, dispatcher);
    } else {
        uint32_t max_body = static_cast<uint32_t>(mode >> 1) * 16;
        std::vector<uint8_t> buffer(kSlotHeaderSize + max_body);
        DeviceConnection connection(pair[0]);
        while (connection.ReadMessage(buffer, max_body, kControlSlot)) {
        }
    }
    close(pair[0]);
    close(pair[1]);
    return 0;
}
