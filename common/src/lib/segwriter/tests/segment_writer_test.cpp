/*
 * Runs SegmentWriter against a published 100x60 segment at 16 bits and judges it by what lands in
 * the shared memory. The tests read the cell map and the record through the writer's own mapping,
 * and take command entries from the ring as its consumer would. The same pointers let a test alter
 * the header behind the writer's back.
 */
#include "segwriter/segment_writer.h"

#include <sys/shm.h>

#include <cstring>

#include "kdrv/vdev_ring.h"
#include "published_header.h"
#include "segproducer/ipc_namespace.h"

namespace {

constexpr uint32_t kKey = 0x77;

class WriterTest : public IpcNamespaceTest {
protected:
    void SetUp() override {
        IpcNamespaceTest::SetUp();
        size_t mapped = 0;
        // PublishedHeader has already freed its device when it returns, so the attach below relies
        // on the segment outliving it.
        ASSERT_FALSE(PublishedHeader(kKeldLayout, kKey, 100, 60, 16, &mapped).empty());
        ASSERT_TRUE(writer_.Attach(kKey)) << writer_.Error();
        record_ = writer_.Record();
        // The record gives the offset in four-byte words, hence the factor. Both pointers lead
        // into the writer's mapping and are valid only until it detaches.
        cells_ = static_cast<uint8_t*>(writer_.Base()) + record_->cell_map_offset * 4;
    }
    SegmentWriter writer_;
    VdevRecord* record_ = nullptr;
    uint8_t* cells_ = nullptr;
};

TEST_F(WriterTest, MarksOnlyTheTouchedCellsOfTheCurrentWidthAndClipsAtTheEdge) {
    // 100 pixels: 13 columns of 8; the area runs off the right and bottom.
    writer_.MarkCells(90, 50, 500, 500);
    const uint32_t columns = 13, rows = 8;
    // Clipped to 100x60, the area covers columns 90/8 = 11 to 99/8 = 12 and rows 50/8 = 6 to 59/8
    // = 7. The loop reads one row beyond the eight real ones to catch marks that pass the bottom
    // edge.
    for (uint32_t row = 0; row < rows + 1; ++row)
        for (uint32_t column = 0; column < columns; ++column) {
            const bool touched = row < rows && row >= 6 && column >= 11;
            EXPECT_EQ(cells_[row * columns + column], touched ? 1 : 0) << column << "," << row;
        }
    // Empty and wholly outside areas mark nothing.
    memset(cells_, 0, columns * rows);
    // The first area has no width, and the second starts at x = 100, the first pixel beyond the
    // screen.
    writer_.MarkCells(20, 20, 20, 40);
    writer_.MarkCells(100, 0, 200, 10);
    for (uint32_t i = 0; i < columns * rows; ++i) EXPECT_EQ(cells_[i], 0) << i;
}

// The session user can rewrite the header at any time; the writer keeps
// the places it checked at attach.
TEST_F(WriterTest, LaterHeaderChangesDoNotMoveTheWrites) {
    uint8_t* frame = writer_.Frame();
    const uint32_t real_size = record_->fb_size;
    // record_ points into the segment itself, so these stores change what the writer would see if
    // it looked again.
    record_->fb_offset = 0;
    record_->fb_size = 0xFFFFFFF0u;
    record_->cell_map_offset = 0x3FFFFFFFu;
    EXPECT_EQ(writer_.Frame(), frame);
    // The mode needs 4000 * 3 * 2000 = 24,000,000 bytes. It would fit the forged size, so a
    // refusal shows that the size from attach was used.
    EXPECT_FALSE(writer_.SetMode({4000, 2000, 24})) << "checked against the frame buffer seen at attach";
    EXPECT_GT(4000u * 3 * 2000, real_size);
    writer_.MarkCells(0, 0, 8, 8);
    EXPECT_EQ(cells_[0], 1);
}

TEST_F(WriterTest, ModeAndCopyEntriesReadAsTheRelayReadsThem) {
    ASSERT_TRUE(writer_.SetMode({640, 480, 24}));
    EXPECT_EQ(record_->width, 640u);
    EXPECT_EQ(record_->bits_per_pixel, 24u);
    EXPECT_EQ(writer_.Pitch(), 1920u);
    ASSERT_TRUE(writer_.PushDamage(10, 20, 110, 70, -5, 300));
    uint32_t payload[8] = {};
    uint32_t length = 0;
    // Entries come out in the order they were pushed: the mode entry is the bare code, 4 bytes,
    // and the copy entry is the code plus three argument words, 16 bytes.
    ASSERT_EQ(vdev_ring_take(writer_.Base(), writer_.MappedSize(), 1, payload, sizeof payload, &length),
              VDEV_RING_DONE);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(payload[0], VDEV_CMD_MODE);
    ASSERT_EQ(vdev_ring_take(writer_.Base(), writer_.MappedSize(), 1, payload, sizeof payload, &length),
              VDEV_RING_DONE);
    ASSERT_EQ(length, 16u);
    EXPECT_EQ(payload[0], VDEV_CMD_DAMAGE);
    // (x0, y0), (x1, y1), (dx, dy): signed 16-bit halves, low half first.
    EXPECT_EQ(payload[1], 10u | 20u << 16);
    EXPECT_EQ(payload[2], 110u | 70u << 16);
    // -5 as a 16-bit half is 0xFFFB and 300 is 0x012C, so the whole word is 0x012CFFFB.
    EXPECT_EQ(payload[3], 0xFFFBu | 300u << 16);
}

TEST_F(WriterTest, RemovedSegmentIsSeenAsGoneAndAMissingOneIsNotAttached) {
    EXPECT_FALSE(writer_.Gone());
    // Size 0 without IPC_CREAT only looks up the existing segment.
    const int id = shmget(kKey, 0, 0);
    ASSERT_GE(id, 0);
    // Removal takes effect on the memory only after the last detach, so the writer's mapping stays
    // usable below.
    ASSERT_EQ(shmctl(id, IPC_RMID, nullptr), 0);
    EXPECT_TRUE(writer_.Gone());
    // Still attached: drawing into it until the driver notices harms nothing.
    writer_.MarkCells(0, 0, 8, 8);
    writer_.Detach();
    EXPECT_TRUE(writer_.Gone());

    SegmentWriter other;
    EXPECT_FALSE(other.Attach(kKey));
    EXPECT_NE(other.Error().find("no segment"), std::string::npos) << other.Error();
}

}  // namespace
