// The video relay end to end: the real hvltsd and hvdm (test module) in a
// sandbox, the synthetic display driver drawing into the station's segment,
// and the device test client decoding the video slot with the reference
// decoder. After each change the decoded frame must equal the segment's.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cellstream/cell_decoder.h"
#include "device_session_fixture.h"
#include "kdrv/vdev.h"
#include "segproducer/segment_producer.h"

namespace {

using namespace hvdm_test;
using namespace hvtest;
using namespace std::chrono_literals;

constexpr const char* kSerial = "0001234";  // station id 4936
constexpr uint32_t kStation = 4936;
constexpr uint16_t kVideoSlot = 1;
constexpr uint32_t kWidth = 1024, kHeight = 768;
constexpr const char* kFrameDump = "/tmp/frame.bin";

class VideoE2E : public DeviceSessionE2E {
protected:
    void SetUp() override {
        hvdev::DeviceProfile profile;
        profile.descriptor.serial = kSerial;
        profile.descriptor.width = kWidth;
        profile.descriptor.height = kHeight;
        profile.descriptor.depth = 16;
        ASSERT_NO_FATAL_FAILURE(StartWithDevice(profile));
        decoder_ = std::make_unique<CellDecoder>(derive_encoder_switches(EncoderCaps{}));
    }
    void TearDown() override { device_.reset(); }

    // Runs `change` on the station's segment inside the sandbox, then dumps
    // the segment's current screen; false when the child failed.
    bool OnSegment(const std::function<bool(SegmentProducer&)>& change) {
        const pid_t child = box_.Fork();
        if (child < 0) return false;
        if (child == 0) {
            SegmentProducer producer;
            if (!producer.Attach(kStation) || !change(producer)) _exit(3);
            const auto* base = static_cast<const uint8_t*>(producer.Base());
            const VdevRecord& record = *producer.Record();
            const size_t bytes = size_t(producer.Pitch()) * producer.Height();
            std::ofstream out(kFrameDump, std::ios::binary | std::ios::trunc);
            const uint32_t mode[3] = {producer.Width(), producer.Height(), producer.BitsPerPixel()};
            out.write(reinterpret_cast<const char*>(mode), sizeof mode);
            out.write(reinterpret_cast<const char*>(base + size_t(record.fb_offset) * 4),
                      static_cast<std::streamsize>(bytes));
            _exit(out.good() ? 0 : 4);
        }
        int status = 0;
        return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // Decodes what arrives until `reached` holds (bounded); `reached` says
    // in `why` what it still misses.
    ::testing::AssertionResult DecodeUntil(const std::function<bool(std::string& why)>& reached) {
        std::string why;
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < end) {
            auto message = device_->WaitFor(
                kVideoSlot, [](const hvdev::ReceivedMessage&) { return true; }, 100ms);
            for (; message; message = device_->WaitFor(
                                kVideoSlot, [](const hvdev::ReceivedMessage&) { return true; }, 0ms)) {
                const CellDecodeResult result = decoder_->DecodeMessage(message->body);
                if (!result) return ::testing::AssertionFailure() << "decoder refused: " << result.text;
            }
            why.clear();
            if (reached(why)) return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << why;
    }

    // Decodes what arrives until the frame equals the last dump (bounded).
    ::testing::AssertionResult DecodedEqualsSegment() {
        const std::string dump = box_.ReadFile(kFrameDump);
        if (dump.size() < 12) return ::testing::AssertionFailure() << "no dump";
        uint32_t mode[3];
        std::memcpy(mode, dump.data(), sizeof mode);
        const uint32_t width = mode[0], height = mode[1], bits = mode[2];
        const size_t pitch = vdev_frame_pitch(width, bits);
        return DecodeUntil([&](std::string& why) {
            const DecodedFrame& frame = decoder_->Frame();
            if (frame.width != width || frame.height != height || frame.bits_per_pixel != bits) {
                why = "decoded mode " + std::to_string(frame.width) + "x" + std::to_string(frame.height);
                return false;
            }
            for (uint32_t y = 0; y < height && why.empty(); ++y)
                if (std::memcmp(dump.data() + 12 + y * pitch, frame.pixels.data() + y * frame.pitch,
                                size_t(width) * (bits / 8)))
                    why = "row " + std::to_string(y) + " differs";
            return why.empty();
        });
    }

    // Decodes what arrives until the device knows the cursor's shape: it may
    // come after the pass's last cell.
    ::testing::AssertionResult DecodedCursorShape() {
        return DecodeUntil([&](std::string& why) {
            why = "no cursor shape";
            return decoder_->Cursor().shape_known;
        });
    }

    std::unique_ptr<CellDecoder> decoder_;
};

TEST_F(VideoE2E, ChangesOfTheSegmentReachTheDevice) {
    // The daemon makes the segment as the session starts.
    ASSERT_TRUE(wait_until([&] { return OnSegment([](SegmentProducer&) { return true; }); }, 30s));
    EXPECT_TRUE(DecodedEqualsSegment()) << "first pass";
    EXPECT_TRUE(DecodedCursorShape()) << "the first pass sends the cursor";

    ASSERT_TRUE(OnSegment([](SegmentProducer& p) {
        p.Pattern(11);
        return true;
    }));
    EXPECT_TRUE(DecodedEqualsSegment()) << "drawing";

    ASSERT_TRUE(OnSegment([](SegmentProducer& p) { return p.CopyRect(200, 100, 128, 64, 64, 40); }));
    EXPECT_TRUE(DecodedEqualsSegment()) << "copy";

    ASSERT_TRUE(OnSegment([](SegmentProducer& p) {
        uint8_t image[VDEV_CURSOR_PLANE_BYTES], mask[VDEV_CURSOR_PLANE_BYTES];
        std::memset(image, 0x3C, sizeof image);
        std::memset(mask, 0xC3, sizeof mask);
        p.MoveCursor(300, 200);
        return p.SetCursor(image, mask, 1, 2, true);
    }));
    EXPECT_TRUE(DecodedEqualsSegment());
    // The new shape may come after the screen, which did not change.
    EXPECT_TRUE(DecodeUntil([&](std::string& why) {
        why = "the new cursor shape did not come";
        return decoder_->Cursor().hotspot_y == 2 && decoder_->Cursor().mask_a[0] == 0xC3;
    }));
    EXPECT_EQ(decoder_->Cursor().hotspot_y, 2);
    EXPECT_EQ(decoder_->Cursor().mask_a[0], 0xC3);

    // A new mode whose every byte is 0x01. The screen is drawn before the
    // mode entry: a cell marked "compare" after the encoder has taken the
    // mode would meet a fresh shadow of the same bytes (the encoder's own
    // race, not the relay's).
    ASSERT_TRUE(OnSegment([](SegmentProducer& p) {
        auto* base = static_cast<uint8_t*>(p.Base());
        std::memset(base + size_t(p.Record()->fb_offset) * 4, 0x01, size_t(vdev_frame_pitch(800, 16)) * 600);
        std::memset(base + size_t(p.Record()->cell_map_offset) * 4, 0x01, 100 * 75);
        return p.SetMode(800, 600, 16);
    }));
    EXPECT_TRUE(DecodedEqualsSegment()) << "mode change";

    // A corrupted ring entry is refused; video goes on. The entry is
    // published whole, its length word running far past the ring.
    ASSERT_TRUE(OnSegment([](SegmentProducer& p) {
        auto* words = static_cast<uint32_t*>(p.Base());
        VdevRing& ring = vdev_header_at(p.Base(), p.MappedSize())->rings[0];
        const uint32_t at = ring.write_index;
        if (at + 2 > ring.limit) return false;
        words[at] = 0x7FFFFFF0;
        words[at + 1] = VDEV_CMD_MODE;
        __atomic_store_n(&ring.write_index, at + 2, __ATOMIC_RELEASE);
        __atomic_fetch_add(&ring.written, 1u, __ATOMIC_RELEASE);
        return true;
    }));
    EXPECT_TRUE(box_.WaitForLog(
        [](const SyslogRecord& r) { return r.message.find("corrupt command ring entry") != std::string::npos; }, 30s));
    ASSERT_TRUE(OnSegment([](SegmentProducer& p) {
        p.Pattern(12);
        return true;
    }));
    EXPECT_TRUE(DecodedEqualsSegment()) << "after the corrupt entry";
}

}  // namespace
