/*
 * Tests the step that turns a raw segment header into checked places and sizes. Each test
 * publishes a real device, keeps a private copy of its header and the mapped size, may damage the
 * copy, and then parses it. The parser therefore sees a layout that was genuine apart from the one
 * field under test. The last test reuses a parsed geometry to ask which display modes would fit
 * into it.
 */
#include "segwriter/segment_geometry.h"

#include <functional>

#include "published_header.h"
#include "segproducer/ipc_namespace.h"

namespace {

// Publish fills header_ and mapped_, and Read parses whatever they hold, so a test publishes first
// and may edit header_ between the two calls.
class GeometryTest : public IpcNamespaceTest {
protected:
    void Publish(const VideoDeviceLayout& layout, uint32_t width, uint32_t height, uint32_t depth) {
        // A fresh key each time: a second commit would adopt the first segment.
        header_ = PublishedHeader(layout, next_key_++, width, height, depth, &mapped_);
        ASSERT_FALSE(header_.empty());
    }
    std::optional<SegmentGeometry> Read(std::string* error = nullptr) {
        return ReadSegmentGeometry(header_.data(), header_.size(), mapped_, error);
    }
    std::vector<uint8_t> header_;
    size_t mapped_ = 0;
    uint32_t next_key_ = 0x51;
};

TEST_F(GeometryTest, PublishedDevicesOfBothFamiliesGiveRegionsInsideTheSegment) {
    struct Case {
        const VideoDeviceLayout& layout;
        uint32_t width, height, depth;
        bool palette;
    } cases[] = {
        {kKeldLayout, 1024, 768, 16, true},
        {kKeldLayout, 1366, 768, 24, true},
        {kDravLayout, 1920, 1080, 24, false},
    };
    // Both layouts go through the same checks. The palette flag is the one expected difference
    // between them: the kKeldLayout cases must report entries and the kDravLayout case none.
    for (const Case& c : cases) {
        Publish(c.layout, c.width, c.height, c.depth);
        std::string error;
        std::optional<SegmentGeometry> geometry = Read(&error);
        ASSERT_TRUE(geometry) << c.width << "x" << c.height << ": " << error;
        EXPECT_EQ(geometry->mode.width, c.width);
        EXPECT_EQ(geometry->Pitch(), vdev_frame_pitch(c.width, c.depth));
        // Offset plus size is an exclusive end, so a region that finishes exactly at the mapped
        // size is still inside.
        EXPECT_LE(geometry->frame_offset + geometry->frame_size, mapped_);
        EXPECT_LE(geometry->cell_map_offset + geometry->cell_map_size, mapped_);
        EXPECT_NE(geometry->cursor_image_offset, 0u);
        EXPECT_EQ(geometry->palette_entries != 0, c.palette);
    }
}

// Whatever the session user wrote into the header, the writer gets no place
// outside the segment: broken headers are refused, broken optional regions
// are left out.
TEST_F(GeometryTest, HostileHeadersAreRefusedOrLoseTheBrokenRegion) {
    // kRefused means no geometry at all and an error text. The other two mean a usable geometry in
    // which the named region is reported as absent, by a zero cursor offset or zero palette
    // entries.
    enum class Outcome { kRefused, kNoCursor, kNoPalette };
    struct Case {
        const char* what;
        std::function<void(VdevHeader&)> spoil;
        Outcome outcome;
    } cases[] = {
        {"header magic", [](VdevHeader& h) { h.global.magic = 0; }, Outcome::kRefused},
        {"ring count moves the record", [](VdevHeader& h) { h.global.ring_count = 0x7FFFFFFF; }, Outcome::kRefused},
        {"record magic", [](VdevHeader& h) { h.record.magic ^= 1; }, Outcome::kRefused},
        {"foreign type", [](VdevHeader& h) { h.record.flags = VDEV_BASE_TYPE_1; }, Outcome::kRefused},
        {"frame buffer past the end", [](VdevHeader& h) { h.record.fb_offset += 0x100000; }, Outcome::kRefused},
        {"frame buffer size wraps", [](VdevHeader& h) { h.record.fb_size = 0xFFFFFFF0u; }, Outcome::kRefused},
        {"frame buffer over the header", [](VdevHeader& h) { h.record.fb_offset = 10; }, Outcome::kRefused},
        {"offset words overflow 32 bits", [](VdevHeader& h) { h.record.fb_offset = 0x40000001u; }, Outcome::kRefused},
        {"cell map too small", [](VdevHeader& h) { h.record.cell_map_size = 100; }, Outcome::kRefused},
        {"no cell size", [](VdevHeader& h) { h.record.cell_size = 0; }, Outcome::kRefused},
        {"mode beyond the frame buffer", [](VdevHeader& h) { h.record.width = 4000; }, Outcome::kRefused},
        {"unknown depth", [](VdevHeader& h) { h.record.bits_per_pixel = 32; }, Outcome::kRefused},
        {"cursor mask past the end", [](VdevHeader& h) { h.record.mask_offset = 0xFFFFFFFFu; }, Outcome::kNoCursor},
        {"palette past the end", [](VdevHeader& h) { h.record.palette_offset = 0x3FFFFFFFu; }, Outcome::kNoPalette},
    };
    // The large values aim at arithmetic that wraps. An offset of 0x40000001 four-byte words is
    // byte 0x100000004, which would pass for byte 4 if it were cut to 32 bits. A size of
    // 0xFFFFFFF0 plus an offset of 16 or more wraps in the same way and would seem to end early.
    for (const Case& c : cases) {
        // Publishing again for each case gives it an undamaged header, so the damage of one case
        // can't cause the refusal of the next.
        Publish(kKeldLayout, 1024, 768, 16);
        c.spoil(*reinterpret_cast<VdevHeader*>(header_.data()));
        std::string error;
        std::optional<SegmentGeometry> geometry = Read(&error);
        if (c.outcome == Outcome::kRefused) {
            EXPECT_FALSE(geometry) << c.what;
            EXPECT_FALSE(error.empty()) << c.what;
            continue;
        }
        ASSERT_TRUE(geometry) << c.what << ": " << error;
        // Both comparisons run for either outcome, so a broken cursor must leave the palette in
        // place and a broken palette must leave the cursor.
        EXPECT_EQ(geometry->cursor_image_offset == 0, c.outcome == Outcome::kNoCursor) << c.what;
        EXPECT_EQ(geometry->palette_entries == 0, c.outcome == Outcome::kNoPalette) << c.what;
    }
}

TEST_F(GeometryTest, ShortCopiesAndSmallSegmentsAreRefused) {
    Publish(kKeldLayout, 1024, 768, 16);
    // The copy is one byte short of a header here, and in the next call the segment has no room
    // behind its header. Both calls pass a null error pointer, so refusing must work without a
    // place for the text.
    EXPECT_FALSE(ReadSegmentGeometry(header_.data(), VDEV_HEADER_SIZE - 1, mapped_, nullptr));
    EXPECT_FALSE(ReadSegmentGeometry(header_.data(), header_.size(), VDEV_HEADER_SIZE, nullptr));
    // A segment cut short just before the end of its frame buffer.
    std::optional<SegmentGeometry> whole = Read();
    ASSERT_TRUE(whole);
    EXPECT_FALSE(
        ReadSegmentGeometry(header_.data(), header_.size(), whole->frame_offset + whole->frame_size - 1, nullptr));
}

TEST_F(GeometryTest, ModesFitOnlyWhenEveryCellIsReadableWhole) {
    Publish(kKeldLayout, 1024, 768, 16);
    std::optional<SegmentGeometry> geometry = Read();
    ASSERT_TRUE(geometry);
    // 1280x1024 at 24 bits needs 3,932,160 bytes and fits, while 2560x1600 at 8 bits needs
    // 4,096,000 and does not. The 0x8000x1 mode would take just 32,768 bytes, so its refusal pins
    // a limit on the width itself and not on space.
    struct Case {
        SegmentMode mode;
        bool fits;
    } cases[] = {
        {{1280, 1024, 16}, true}, {{1280, 1024, 24}, true}, {{1600, 1200, 16}, true}, {{1920, 1080, 24}, false},
        {{1366, 768, 24}, true},  {{0, 768, 16}, false},    {{1024, 0, 16}, false},   {{1024, 768, 32}, false},
        {{1024, 768, 12}, false}, {{0x8000, 1, 8}, false},  {{2560, 1600, 8}, false}, {{640, 480, 8}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SegmentModeFits(*geometry, c.mode), c.fits)
            << c.mode.width << "x" << c.mode.height << "x" << c.mode.bits_per_pixel;
}

}  // namespace
