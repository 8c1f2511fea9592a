// The screen view's reading of a session segment: the geometry in the
// record is checked against the segment's size before any pixel is read,
// and the segment is attached read-only.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "console/sessions/session_segment.h"
#include "kdrv/vdev.h"
#include "segproducer/ipc_namespace.h"
#include "segproducer/segment_producer.h"
#include "segproducer/station_device.h"

namespace {

// Tests the reading of a segment at two levels. The table cases build a header image in plain
// memory, change it and ask CheckFrameLayout whether the frame still fits. The fixture tests
// publish a real shared segment for a station, let a producer attach to it, and then open it
// through SessionSegment. Both levels use the same frame size.
constexpr uint32_t kFrameWord = VDEV_FIRST_RING_WORD;
constexpr uint32_t kWidth = 203;
constexpr uint32_t kHeight = 41;

// A segment image holding one 24-bit frame that ends exactly at the end.
std::vector<uint8_t> SegmentImage(const std::function<void(VdevHeader&)>& change) {
    // The offset counts 32-bit words, hence the 4. There is no slack after the last row, so one
    // more row or one more word of offset must already be refused.
    const size_t size = size_t{kFrameWord} * 4 + size_t{vdev_frame_pitch(kWidth, 24)} * kHeight;
    std::vector<uint8_t> image(size, 0);
    VdevHeader header{};
    header.global.magic = VDEV_HEADER_MAGIC;
    header.global.ring_count = VDEV_RING_COUNT;
    header.record.magic = VDEV_RECORD_MAGIC;
    header.record.fb_offset = kFrameWord;
    header.record.width = kWidth;
    header.record.height = kHeight;
    header.record.bits_per_pixel = 24;
    // Runs after the valid values are set and before the copy, so a case names only what it
    // changes.
    change(header);
    memcpy(image.data(), &header, sizeof header);
    return image;
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct LayoutCase {
    const char* name;
    std::function<void(VdevHeader&)> change;
    bool usable;
};

class FrameLayoutCase : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(FrameLayoutCase, IsUsedOnlyWhenItLiesInsideTheSegment) {
    const std::vector<uint8_t> image = SegmentImage(GetParam().change);
    const auto layout = CheckFrameLayout(image.data(), image.size());
    ASSERT_EQ(layout.has_value(), GetParam().usable);
    // A refused case ends here, as there is no layout to compare.
    if (!layout) return;
    VdevRecord record;
    memcpy(&record, image.data() + VDEV_RECORD_OFFSET, sizeof record);
    // Widened before the multiplication, since a word offset above 0x3FFFFFFF no longer fits 32
    // bits once it is in bytes.
    EXPECT_EQ(layout->offset, uint64_t{record.fb_offset} * 4);
    EXPECT_EQ(layout->width, record.width);
    EXPECT_EQ(layout->height, record.height);
    EXPECT_EQ(layout->bits_per_pixel, record.bits_per_pixel);
    EXPECT_EQ(layout->pitch, vdev_frame_pitch(record.width, record.bits_per_pixel));
}

// Most refusals sit just past a limit. The far offset tests the arithmetic instead: 0xFFFFFFFF
// words are 0x3FFFFFFFC bytes, and in 32 bits that offset plus the frame's size would wrap round
// to a small end that seems to fit.
INSTANTIATE_TEST_SUITE_P(
    Records, FrameLayoutCase,
    ::testing::Values(
        LayoutCase{"FrameEndingAtTheSegmentEnd", [](VdevHeader&) {}, true},
        LayoutCase{"SixteenBitsFitsTooAtTheSamePlace", [](VdevHeader& h) { h.record.bits_per_pixel = 16; }, true},
        LayoutCase{"OneRowTooMany", [](VdevHeader& h) { h.record.height = kHeight + 1; }, false},
        LayoutCase{"WiderThanTheSegmentHolds", [](VdevHeader& h) { h.record.width = kWidth + 4; }, false},
        LayoutCase{"OffsetOneWordLater", [](VdevHeader& h) { h.record.fb_offset = kFrameWord + 1; }, false},
        LayoutCase{"OffsetFarBeyond", [](VdevHeader& h) { h.record.fb_offset = 0xFFFFFFFFu; }, false},
        LayoutCase{"FrameOverTheHeader", [](VdevHeader& h) { h.record.fb_offset = 1; }, false},
        LayoutCase{"ZeroWidth", [](VdevHeader& h) { h.record.width = 0; }, false},
        LayoutCase{"ZeroHeight", [](VdevHeader& h) { h.record.height = 0; }, false},
        LayoutCase{"WidthOverTheLimit", [](VdevHeader& h) { h.record.width = kMaxViewSide + 1; }, false},
        LayoutCase{"HeightOverTheLimit", [](VdevHeader& h) { h.record.height = kMaxViewSide + 1; }, false},
        LayoutCase{"ThirtyTwoBits", [](VdevHeader& h) { h.record.bits_per_pixel = 32; }, false},
        LayoutCase{"EightBits", [](VdevHeader& h) { h.record.bits_per_pixel = 8; }, false},
        LayoutCase{"WrongRecordMagic", [](VdevHeader& h) { h.record.magic = 0; }, false},
        LayoutCase{"RecordPushedOutByTheRingCount", [](VdevHeader& h) { h.global.ring_count = 0x10000000u; }, false}),
    [](const auto& info) { return info.param.name; });

TEST(FrameLayout, ASegmentTooSmallForTheRecordIsRefused) {
    const std::vector<uint8_t> image = SegmentImage([](VdevHeader&) {});
    // The buffer is complete; only the size passed in is one byte short, so the refusal must come
    // from the size.
    EXPECT_FALSE(CheckFrameLayout(image.data(), VDEV_HEADER_SIZE - 1));
    EXPECT_FALSE(CheckFrameLayout(nullptr, 0));
}

// Whether the mapping that holds `address` may be written, from the maps file.
std::string MappingRights(const void* address) {
    std::ifstream maps("/proc/self/maps");
    const auto at = reinterpret_cast<uintptr_t>(address);
    std::string line;
    while (std::getline(maps, line)) {
        // A line starts like "7f10a000-7f10c000 r--s": the range in hexadecimal without a prefix,
        // then the rights.
        std::istringstream fields(line);
        std::string range, rights;
        fields >> range >> rights;
        const uintptr_t start = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
        const uintptr_t end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
        // The end address is the first one after the mapping, so it does not count as inside.
        if (at >= start && at < end) return rights;
    }
    return "";
}

// Each test has its own IPC namespace; the producer draws as the display does.
class SessionSegmentTest : public IpcNamespaceTest {
protected:
    // A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop as well.
    void Publish(uint32_t station, uint32_t bits) {
        VirtualDevice* dev = BuildStationDevice(kKeldLayout, station, kWidth, kHeight, bits);
        ASSERT_EQ(vdev_commit(dev), 0);
        // The producer attaches after this, so the committed segment has to outlive the device
        // object.
        vdev_free(dev);
        ASSERT_TRUE(producer_.Attach(station)) << producer_.Error();
    }
    SegmentProducer producer_;
};

TEST_F(SessionSegmentTest, OpensTheStationsSegmentReadOnlyAtItsFrameBuffer) {
    constexpr uint32_t kStation = 0x31;
    ASSERT_NO_FATAL_FAILURE(Publish(kStation, 16));
    producer_.FillRect(0, 0, kWidth, kHeight, 0x102030);
    // The last pixel gets its own colour, so reading it back shows that offset, pitch and pixel
    // size all agree.
    producer_.FillRect(kWidth - 1, kHeight - 1, 1, 1, 0xFF8040);

    SessionSegment segment;
    ASSERT_TRUE(segment.Open(kStation));
    EXPECT_EQ(segment.Layout().width, kWidth);
    EXPECT_EQ(segment.Layout().height, kHeight);
    EXPECT_EQ(segment.Layout().bits_per_pixel, 16u);
    EXPECT_EQ(segment.Layout().pitch, producer_.Pitch());
    // Row 40 and column 202, at two bytes a pixel: 40 pitches plus 404 bytes.
    const uint8_t* last = segment.Pixels() + (kHeight - 1) * segment.Layout().pitch + (kWidth - 1) * 2;
    // Red 0xFF gives 31, green 0x80 gives 32 and blue 0x40 gives 8, so 0xF800 + 0x400 + 8 is
    // 0xFC08, low byte first.
    EXPECT_EQ(last[0] | last[1] << 8, 0xFC08);  // 0xFF8040 as 5-6-5
    // Readable, not writable, and shared: the view sees the producer's own memory and a write
    // through this mapping would fault.
    EXPECT_EQ(MappingRights(segment.Pixels()), "r--s");
}

TEST_F(SessionSegmentTest, AMissingOrBrokenSegmentIsNotOpened) {
    SessionSegment segment;
    EXPECT_FALSE(segment.Open(0x77));  // nothing there
    EXPECT_FALSE(segment.Open(0));     // no station

    constexpr uint32_t kStation = 0x32;
    ASSERT_NO_FATAL_FAILURE(Publish(kStation, 24));
    // Changed in the shared record after the commit, so Open has to judge the record as it stands
    // at that moment.
    producer_.Record()->fb_offset = static_cast<uint32_t>(producer_.MappedSize() / 4);  // just past the end
    EXPECT_FALSE(segment.Open(kStation));
}

}  // namespace
