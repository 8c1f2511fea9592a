/*
 * Publishes a video segment in the test process, attaches a producer to it by key and checks what
 * the producer's calls leave in shared memory. The calls write through the producer, and the tests
 * read the frame, cell map, record and command ring back through the same mapping. Publish has to
 * come first, because the other helpers use the mapping and the record pointer it sets up. The
 * link's side is played by the header and record checks and by taking entries off the ring.
 */
#include "segproducer/segment_producer.h"

#include <cstring>
#include <vector>

#include "kdrv/vdev_ring.h"
#include "segproducer/ipc_namespace.h"
#include "segproducer/station_device.h"

namespace {

constexpr uint32_t kKey = 0x42;

class ProducerTest : public IpcNamespaceTest {
protected:
    // Runs after a failed assertion too. Tests that destroy their device in a loop null dev_, so
    // it is not released twice.
    void TearDown() override { vdev_free(dev_); }

    // An ASSERT here returns from this function only, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well. The commit precedes the attach, which
    // finds the segment by its key.
    void Publish(const VideoDeviceLayout& layout, uint32_t width, uint32_t height, uint32_t depth) {
        dev_ = BuildStationDevice(layout, kKey, width, height, depth);
        ASSERT_EQ(vdev_commit(dev_), 0);
        ASSERT_TRUE(producer_.Attach(kKey)) << producer_.Error();
        record_ = producer_.Record();
    }
    // Region offsets in the record count 4-byte words, hence the factor 4.
    uint8_t* Frame() { return static_cast<uint8_t*>(producer_.Base()) + record_->fb_offset * 4; }
    uint8_t* Cells() { return static_cast<uint8_t*>(producer_.Base()) + record_->cell_map_offset * 4; }
    VdevCheck LinkCheck(uint32_t width, uint32_t height, uint32_t depth) {
        // The header result wins: with both magics broken the answer is VDEV_CHECK_BAD_HEADER.
        const VdevCheck header = vdev_check_header(producer_.Base(), producer_.MappedSize());
        if (header != VDEV_CHECK_OK) return header;
        return vdev_check_station_record(producer_.Base(), producer_.MappedSize(), width, height, depth);
    }
    // The command ring as the link reads it.
    std::vector<uint32_t> TakeEntry() {
        uint32_t payload[16] = {};
        uint32_t length = 0;
        if (vdev_ring_take(producer_.Base(), producer_.MappedSize(), 1, payload, sizeof payload, &length) !=
            VDEV_RING_DONE)
            return {};
        // The length is in bytes and is rounded up to words: a copy entry of 16 bytes gives 4. An
        // empty vector means that nothing was taken.
        return std::vector<uint32_t>(payload, payload + (length + 3) / 4);
    }

    VirtualDevice* dev_ = nullptr;
    SegmentProducer producer_;
    VdevRecord* record_ = nullptr;
};

struct PixelCase {
    uint32_t width, depth;
    uint32_t colour;
    std::vector<uint8_t> bytes;  // one pixel as stored
};

TEST_F(ProducerTest, PixelsLandAtThePitchWithTheirCellsMarkedAndOneChangeCounted) {
    // Bytes are stored low end first. At 16 bits 0xFF8040 becomes red 31, green 32, blue 8, which
    // is 0xFC08, stored as 08 FC.
    const PixelCase cases[] = {
        {1366, 24, 0x123456, {0x56, 0x34, 0x12}},
        {1366, 16, 0xFF8040, {0x08, 0xFC}},
        {1366, 8, 0x7B, {0x7B}},
        {1024, 24, 0x0000FF, {0xFF, 0x00, 0x00}},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.depth);
        ASSERT_NO_FATAL_FAILURE(Publish(kKeldLayout, c.width, 768, c.depth));
        const uint32_t pitch = vdev_frame_pitch(c.width, c.depth);
        EXPECT_EQ(producer_.Pitch(), pitch);
        // Clipped at the right edge: covers x 1016..width-1, y 10..14.
        producer_.FillRect(1016, 10, 400, 5, c.colour);
        const size_t bpp = c.depth / 8;
        const uint8_t* last = Frame() + 14 * pitch + (c.width - 1) * bpp;
        EXPECT_EQ(std::vector<uint8_t>(last, last + bpp), c.bytes);
        // RGB565 keeps only the high bits of each colour.
        const uint32_t kept = c.depth == 16 ? 0xF8FCF8 : 0xFFFFFF;
        EXPECT_EQ(producer_.ReadPixel(1016, 10) & kept, c.colour & kept);
        // If the pitch leaves no padding, this byte is the start of row 15, which the fill does
        // not touch either.
        EXPECT_EQ(Frame()[14 * pitch + c.width * bpp], 0) << "nothing past the row's pixels";
        EXPECT_EQ(Frame()[15 * pitch + 1016 * bpp], 0) << "nothing below the area";

        // A cell is 8 pixels wide and a partial one counts: 1366 gives 171 columns, 1024 gives
        // 128. The fill starts at x 1016, the left edge of cell 127, and y 10..14 lies in cell row
        // 1.
        const uint32_t columns = (c.width + 7) / 8;
        EXPECT_EQ(Cells()[1 * columns + 127], 1);
        EXPECT_EQ(Cells()[1 * columns + columns - 1], 1);
        EXPECT_EQ(Cells()[1 * columns + 126], 0);
        EXPECT_EQ(Cells()[2 * columns + 127], 0);
        EXPECT_EQ(record_->change_counter, 1u);
        EXPECT_EQ(LinkCheck(c.width, 768, c.depth), VDEV_CHECK_OK);
        // The next round publishes under the same key, so this segment has to go first.
        vdev_destroy(dev_);
        dev_ = nullptr;
    }
}

TEST_F(ProducerTest, LinkChecksAcceptBothFamiliesAndSeeModeChanges) {
    for (const VideoDeviceLayout* layout : {&kKeldLayout, &kDravLayout}) {
        ASSERT_NO_FATAL_FAILURE(Publish(*layout, 1024, 768, 16));
        uint8_t image[VDEV_CURSOR_PLANE_BYTES] = {}, mask[VDEV_CURSOR_PLANE_BYTES] = {};
        ASSERT_TRUE(producer_.SetCursor(image, mask, 0, 0, true));
        producer_.Pattern(3);
        EXPECT_EQ(LinkCheck(1024, 768, 16), VDEV_CHECK_OK) << "driver bits are outside the mask";

        ASSERT_TRUE(producer_.SetMode(1280, 1024, 24));
        // The entry is the code word alone; the new size is read from the record.
        EXPECT_EQ(TakeEntry(), std::vector<uint32_t>{VDEV_CMD_MODE});
        EXPECT_EQ(LinkCheck(1024, 768, 16), VDEV_CHECK_WRONG_MODE);
        EXPECT_EQ(LinkCheck(1280, 1024, 24), VDEV_CHECK_OK);
        // 1024 / 8 = 128; the new width of 1280 would give 160.
        EXPECT_EQ(record_->cell_columns, 128u) << "set at publication only";

        EXPECT_FALSE(producer_.SetMode(4096, 2048, 24)) << "larger than the frame buffer";
        EXPECT_FALSE(producer_.SetMode(1024, 768, 32));
        // Refused modes leave the record as it was, and the empty ring shows that they pushed no
        // entry.
        EXPECT_EQ(record_->width, 1280u);
        EXPECT_TRUE(TakeEntry().empty());
        vdev_destroy(dev_);
        dev_ = nullptr;
    }
}

TEST_F(ProducerTest, LinkChecksRefuseForeignTypesAndBrokenMagics) {
    ASSERT_NO_FATAL_FAILURE(Publish(kKeldLayout, 800, 600, 8));
    auto* header = static_cast<VdevHeader*>(producer_.Base());
    record_->flags = VDEV_BASE_TYPE_1;
    EXPECT_EQ(LinkCheck(800, 600, 8), VDEV_CHECK_INCOMPATIBLE);
    // The flags are restored before the next field is broken, so the result can come only from the
    // record's magic. The header is broken last because its check hides the record's.
    record_->flags = VDEV_BASE_KELD;
    record_->magic = 0;
    EXPECT_EQ(LinkCheck(800, 600, 8), VDEV_CHECK_BAD_RECORD);
    header->global.magic = 0;
    EXPECT_EQ(LinkCheck(800, 600, 8), VDEV_CHECK_BAD_HEADER);
    SegmentProducer second;
    EXPECT_FALSE(second.Attach(kKey));
    EXPECT_FALSE(second.Attach(kKey + 1));
}

uint32_t Pair(int low, int high) {
    // Packs two signed 16-bit values into one word. The cast to uint16_t keeps a negative low
    // value from spreading into the high half: Pair(-20, -30) is 0xFFE2FFEC.
    return static_cast<uint16_t>(low) | static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16;
}

TEST_F(ProducerTest, CopyMovesPixelsAndTellsTheLinkThroughTheCommandRing) {
    ASSERT_NO_FATAL_FAILURE(Publish(kDravLayout, 640, 480, 24));
    producer_.Pattern(11);
    const uint32_t counter = record_->change_counter;
    std::vector<uint32_t> source;
    // Column 34 of the source, rows 12..61, lands in column 10. It is saved first because source
    // and destination overlap and the copy overwrites part of it.
    for (int y = 0; y < 50; ++y) source.push_back(producer_.ReadPixel(5 + 5 + 24, 8 + 4 + y));

    ASSERT_TRUE(producer_.CopyRect(5, 8, 100, 50, 24, 4));
    for (int y = 0; y < 50; ++y) EXPECT_EQ(producer_.ReadPixel(5 + 5, 8 + y), source[y]) << y;
    // The corners are the top left and the exclusive bottom right, 5 + 100 and 8 + 50; the last
    // word is the offset to the source.
    EXPECT_EQ(TakeEntry(), (std::vector<uint32_t>{VDEV_CMD_DAMAGE, Pair(5, 8), Pair(105, 58), Pair(24, 4)}));
    EXPECT_EQ(record_->change_counter, counter) << "the link counts a copy itself";

    ASSERT_TRUE(producer_.CopyRect(100, 100, 16, 16, -20, -30));
    EXPECT_EQ(TakeEntry()[3], Pair(-20, -30));
    EXPECT_FALSE(producer_.CopyRect(630, 0, 16, 16, 0, 0)) << "leaves the screen";
    EXPECT_FALSE(producer_.CopyRect(0, 0, 16, 16, -1, 0)) << "source leaves the screen";
}

TEST_F(ProducerTest, CopyFallsBackToCellMarksWhenTheRingIsFull) {
    ASSERT_NO_FATAL_FAILURE(Publish(kKeldLayout, 640, 480, 16));
    const uint32_t filler[7] = {};
    int pushed = 0;
    while (producer_.PushCommand(0x60001, filler, 7)) ++pushed;
    EXPECT_GT(pushed, 100);
    // Cleared so that a mark can come only from the copy; 640x480 has 80 by 60 cells.
    memset(Cells(), 0, 80 * 60);
    const uint32_t counter = record_->change_counter;
    ASSERT_TRUE(producer_.CopyRect(16, 8, 8, 8, 8, 8));
    // Pixel (16, 8) is in cell column 2, row 1.
    EXPECT_EQ(Cells()[1 * 80 + 2], 1);
    EXPECT_EQ(record_->change_counter, counter + 1);
    // The link skips unknown codes; the ring drains to exactly what was pushed.
    int taken = 0;
    while (!TakeEntry().empty()) ++taken;
    // Equal counts also show that the copy left no entry behind.
    EXPECT_EQ(taken, pushed);
}

TEST_F(ProducerTest, CursorShapeMoveAndHideSetTheEventBits) {
    ASSERT_NO_FATAL_FAILURE(Publish(kKeldLayout, 1024, 768, 24));
    uint8_t image[VDEV_CURSOR_PLANE_BYTES], mask[VDEV_CURSOR_PLANE_BYTES];
    memset(image, 0xA5, sizeof image);
    memset(mask, 0x0F, sizeof mask);
    ASSERT_TRUE(producer_.SetCursor(image, mask, 3, 4, true));
    const uint8_t* base = static_cast<uint8_t*>(producer_.Base());
    EXPECT_EQ(memcmp(base + record_->cursor_offset * 4, image, sizeof image), 0);
    EXPECT_EQ(memcmp(base + record_->mask_offset * 4, mask, sizeof mask), 0);
    EXPECT_TRUE(record_->flags & VDEV_FLAG_CURSOR_VALID);
    // The exchange reads and clears the bits, so the next check sees only what the next call sets.
    EXPECT_EQ(__atomic_exchange_n(&record_->cursor_events, 0u, __ATOMIC_SEQ_CST),
              VDEV_CURSOR_SHAPE_CHANGED | VDEV_CURSOR_SHOWN_MASK);

    producer_.MoveCursor(100, 200);
    // The record holds the image's corner, not the hot spot: 100 - 3 = 97 and 200 - 4 = 196.
    EXPECT_EQ(record_->cursor_x + record_->hot_x, 100);
    EXPECT_EQ(record_->cursor_y, 196);
    EXPECT_EQ(__atomic_exchange_n(&record_->cursor_events, 0u, __ATOMIC_SEQ_CST),
              VDEV_CURSOR_MOVED | VDEV_CURSOR_SHOWN_MASK);

    ASSERT_TRUE(producer_.SetCursor(image, mask, 0, 0, false));
    // With the hot spot now at 0 the corner moves from 97 to 100.
    EXPECT_EQ(record_->cursor_x, 100) << "the pointer stays where it was";
    EXPECT_EQ(record_->cursor_events, VDEV_CURSOR_SHAPE_CHANGED) << "hidden: no shown bits";
}

TEST_F(ProducerTest, PaletteEntriesCarryTheirChangeBits) {
    ASSERT_NO_FATAL_FAILURE(Publish(kKeldLayout, 800, 600, 8));
    const uint32_t red = 0xFF0000, blue = 0x0000FF;
    ASSERT_TRUE(producer_.SetPalette(3, 1, &red));
    ASSERT_TRUE(producer_.SetPalette(200, 1, &blue));
    const auto* palette =
        reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(producer_.Base()) + record_->palette_offset * 4);
    EXPECT_EQ(palette[3], red);
    EXPECT_EQ(palette[200], blue);
    // One bit per entry, 32 to a word: entry 200 is word 6, bit 8, as 6 * 32 + 8 = 200.
    EXPECT_EQ(record_->palette_changed[0], 1u << 3);
    EXPECT_EQ(record_->palette_changed[6], 1u << 8);
    EXPECT_EQ(record_->palette_changed[7], 0u);
    EXPECT_FALSE(producer_.SetPalette(255, 2, &red)) << "past the last entry";
}

TEST_F(ProducerTest, DravHasNoPalette) {
    ASSERT_NO_FATAL_FAILURE(Publish(kDravLayout, 800, 600, 8));
    const uint32_t red = 0xFF0000;
    // The depth is 8 bits, so the refusal comes from the layout and not from the mode.
    EXPECT_FALSE(producer_.SetPalette(0, 1, &red));
}

}  // namespace
