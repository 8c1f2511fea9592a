// Video latency of the link's relay: from a change in the station segment
// (drawn by the synthetic display driver) to the device's decoded frame
// (reference decoder) matching it. The real send loop runs on its own thread,
// sleeping in the link's waiter on its 10 ms timerfd, the real screen encoder
// codes with the capabilities the device test client announces (its feature
// word, cache and 64 KiB packets), and a device thread decodes what arrives
// on a socket pair. Each change falls at a random point of the video tick.
// Prints p50 and p99 for a one-cell change and a full-screen change, each as
// a ratio to the 50 ms video tick. Runs in a private IPC namespace.
//
// The anchor is the tick: a change waits for the next 50 ms video tick, so
// about half a tick at p50 and one tick at p99 is the floor. It measures
// the segment's change counter, the encoder and the relay on a local socket
// pair; it does not measure the display bridge, the X server, TCP, the
// packet protection or the device's plug-in (tests/e2e/bench does that).
// Usage: hvltsd_video_bench [rounds]  (default 200; CTest's smoke run uses 3)
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "cellstream/cell_decoder.h"
#include "device_test_client.h"
#include "link/common/link_state.h"
#include "link/common/tick_flags.h"
#include "link/session/link_waiter.h"
#include "link/session/send_loop.h"
#include "link/session/station_send_work.h"
#include "link/testing/setup_record.h"
#include "linkwire/client_descriptor_builder.h"
#include "screen_encoder.h"
#include "segproducer/segment_producer.h"
#include "videodev/video_device.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr uint32_t kStation = 6001;
constexpr uint32_t kWidth = 1024, kHeight = 768, kDepth = 16;
constexpr double kVideoTickMs = 50.0;

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const size_t index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// The device: reads the slot stream and decodes the video slot's messages.
class Device {
public:
    Device(int socket, const EncoderSwitches& switches) : socket_(socket), decoder_(switches) {}

    // Reads and decodes for up to `limit`; false on a decoder refusal.
    bool Pump(std::chrono::milliseconds limit) {
        pollfd wait{socket_, POLLIN, 0};
        if (poll(&wait, 1, static_cast<int>(limit.count())) != 1) return true;
        uint8_t chunk[1 << 16];
        for (ssize_t n; (n = recv(socket_, chunk, sizeof chunk, MSG_DONTWAIT)) > 0;)
            stream_.insert(stream_.end(), chunk, chunk + n);
        size_t at = 0;
        while (stream_.size() - at >= kSlotHeaderSize) {
            const SlotHeader header = DecodeSlotHeader(std::span(stream_).subspan(at).first<kSlotHeaderSize>());
            if (stream_.size() - at < kSlotHeaderSize + header.length) break;
            const auto body = std::span(stream_).subspan(at + kSlotHeaderSize, header.length);
            if (header.slot == 1 && !decoder_.DecodeMessage(body)) return false;
            at += kSlotHeaderSize + header.length;
        }
        stream_.erase(stream_.begin(), stream_.begin() + static_cast<ptrdiff_t>(at));
        return true;
    }

    // The decoded rectangle equals the segment's frame buffer there.
    bool Matches(const uint8_t* frame_buffer, uint32_t pitch, uint32_t x, uint32_t y, uint32_t w, uint32_t h) const {
        const DecodedFrame& frame = decoder_.Frame();
        if (frame.width != kWidth || frame.height != kHeight) return false;
        const size_t bpp = kDepth / 8;
        for (uint32_t row = y; row < y + h; ++row)
            if (std::memcmp(frame_buffer + size_t(row) * pitch + x * bpp,
                            frame.pixels.data() + row * frame.pitch + x * bpp, w * bpp))
                return false;
        return true;
    }

private:
    int socket_;
    CellDecoder decoder_;
    std::vector<uint8_t> stream_;
};

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    if (unshare(CLONE_NEWIPC) != 0) {
        perror("unshare(CLONE_NEWIPC) (needs root)");
        return 1;
    }
    uint8_t info[VDEV_INFO_SIZE] = {};
    std::vector<uint32_t> modes(kVideoDeviceModeCount, 0);
    int queue = -1;
    VirtualDevice* device = CreateVideoDevice(&queue, kStation, 2000, kWidth, kHeight, kDepth, 0, modes.data(), info);
    SegmentProducer producer;
    if (!device || !producer.Attach(kStation)) {
        fprintf(stderr, "no segment: %s\n", producer.Error().c_str());
        return 1;
    }

    // The capability record of the project's device test client.
    SessionSetupRecord record = MakeSetupRecord(kStation, kWidth, kHeight, kDepth, 0);
    {
        const linkwire::ClientDescriptorProfile profile = hvdev::DeviceProfile::DefaultDescriptor();
        linkwire::ClientDescriptor descriptor = linkwire::InitClientDescriptor(profile);
        linkwire::WriteCapabilityWords(descriptor, profile);
        std::memcpy(record.capabilities, descriptor.encoder_caps, sizeof record.capabilities);
    }

    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 1;
    LinkState state;
    SlotLink link{state, pair[0], SetupSlots(record), nullptr};
    StationSegmentOptions options;
    options.korrel_conf = "/nonexistent/korrel.conf";
    options.create_encoder = [] { return std::make_unique<ScreenEncoder>(); };
    StationSegment segment(record, link.slots, options);
    if (!segment.Ready()) return 1;
    LinkWaiter waiter(state);
    if (!waiter.Ready() || !waiter.StartTimer()) return 1;
    StationSendWork work(link, segment, {}, nullptr, nullptr, nullptr, &waiter);
    Device client(pair[1], derive_encoder_switches(segment.Capabilities()));

    state.running.store(1);
    state.sending_suspended.store(0);
    std::thread loop([&] { SendLoop(state, work, [&work](std::chrono::microseconds pass) { work.Wait(pass); }); });

    const auto* frame_buffer = static_cast<const uint8_t*>(producer.Base()) + size_t(producer.Record()->fb_offset) * 4;
    bool ok = true;
    // Milliseconds from the change to a matching decoded rectangle, or -1.
    unsigned phase = 12345;
    const auto measure = [&](auto change, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
        // Changes come at any point of the video tick.
        phase = phase * 1103515245u + 12345u;
        std::this_thread::sleep_for(std::chrono::microseconds((phase >> 8) % 50000));
        change();
        const auto start = Clock::now();
        while (Clock::now() - start < 10s) {
            if (!client.Pump(5ms)) {
                ok = false;
                return -1.0;
            }
            if (client.Matches(frame_buffer, producer.Pitch(), x, y, w, h))
                return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        }
        return -1.0;
    };

    // The first pass sends the whole screen.
    if (measure([] {}, 0, 0, kWidth, kHeight) < 0) fprintf(stderr, "the first screen did not arrive\n");
    struct Series {
        const char* name;
        bool full;
        std::vector<double> ms;
        int lost = 0;
    } series[] = {{"one cell", false, {}, 0}, {"full screen", true, {}, 0}};
    for (Series& s : series) {
        for (int i = 0; i < rounds && ok; ++i) {
            const uint32_t colour = 0x102030u * static_cast<uint32_t>(i + 1);
            const double ms =
                s.full ? measure([&] { producer.Pattern(static_cast<uint32_t>(i + 1)); }, 0, 0, kWidth, kHeight)
                       : measure([&] { producer.FillRect(512, 384, 8, 8, colour); }, 512, 384, 8, 8);
            if (ms < 0)
                ++s.lost;
            else
                s.ms.push_back(ms);
        }
    }

    state.running.store(0);
    WakeLinkThread(state);
    loop.join();
    vdev_release(device);

    for (const Series& s : series) {
        if (s.ms.empty()) {
            printf("%-12s no change arrived (%d lost)\n", s.name, s.lost);
            ok = false;
            continue;
        }
        const double p50 = Percentile(s.ms, 0.5), p99 = Percentile(s.ms, 0.99);
        printf("%-12s p50 %7.2f ms (%.2f of the video tick)  p99 %7.2f ms (%.2f)  rounds %zu lost %d\n", s.name, p50,
               p50 / kVideoTickMs, p99, p99 / kVideoTickMs, s.ms.size(), s.lost);
        if (s.lost) ok = false;
    }
    return ok ? 0 : 1;
}
