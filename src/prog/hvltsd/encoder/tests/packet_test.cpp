// What BuildPacket puts in each packet and in which order: the desktop mode
// alone, then palette and cursor records, then changed cells within the
// device's packet size, continuing where the last packet stopped.
#include <gtest/gtest.h>

#include "cellstream/cell_stream_writer.h"
#include "encoder_fixture.h"
#include "packet_records.h"

namespace {

using Records = std::vector<std::string>;

TEST(BuildPacket, DesktopModeAloneThenPaletteThenCells) {
    EncoderFixture screen({.max_packet = 8192});
    screen.SetMode(320, 200, 8);
    std::vector<uint32_t> palette(256);
    for (uint32_t i = 0; i < 256; ++i) palette[i] = i * 0x010203u;
    screen.Encoder().SetPalette(0, palette);

    const std::vector<uint8_t> mode = screen.NextPacket();
    EXPECT_EQ(mode.size(), kDesktopModeRecordSize);
    EXPECT_EQ(packet_records(mode), Records{"DESKTOP_MODE"});
    const Records next = packet_records(screen.NextPacket());
    ASSERT_GE(next.size(), 2u);
    EXPECT_EQ(next[0], "PALETTE");
    EXPECT_EQ(next[1], "RECT_COMPRESSED");
    screen.Drain();
    EXPECT_TRUE(screen.DecodedEqualsScreen());
    for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(screen.Decoder().PaletteColours()[i], palette_colour(palette[i]));
}

// A record that does not fit waits, whole, for the next packet, ahead of any cell.
TEST(BuildPacket, RecordsThatDoNotFitWaitForTheNextPacket) {
    EncoderFixture screen({.max_packet = 800});
    screen.SetMode(320, 200, 8);
    screen.Encoder().SetCursorShape(3, 4, {});
    screen.Encoder().MoveCursor(17, 19, true);
    screen.NextPacket();
    EXPECT_EQ(packet_records(screen.NextPacket()), Records{"PALETTE"});
    const Records next = packet_records(screen.NextPacket());
    ASSERT_GE(next.size(), 3u);
    EXPECT_EQ(Records(next.begin(), next.begin() + 3), (Records{"CURSOR_SHAPE", "CURSOR_POS", "RECT_COMPRESSED"}));
    screen.Drain();
    EXPECT_TRUE(screen.DecodedEqualsScreen());
}

// With 1400 bytes a packet has 1368 bytes of room; a 24-bit cell (192 bytes)
// is read only while more than 239 bytes remain after the 32-byte reserve, so
// every full packet stops between 1368 - 272 and 1368 bytes.
TEST(BuildPacket, FullScreenOfManyColoursFillsEachPacketToItsRoom) {
    EncoderFixture screen({.max_packet = 1400});
    screen.SetMode(1366, 768, 24);
    screen.FillNoise({0, 0, 1366, 768}, 7);
    screen.NextPacket();
    size_t packets = 0, short_packets = 0;
    for (std::vector<uint8_t> p = screen.NextPacket(); !p.empty(); p = screen.NextPacket()) {
        ++packets;
        EXPECT_LE(p.size(), 1368u);
        if (p.size() < 1368 - 272) ++short_packets;
    }
    EXPECT_GT(packets, 171u * 96 / 7);
    EXPECT_LE(short_packets, 1u);  // only the last
    EXPECT_TRUE(screen.DecodedEqualsScreen());
}

// State 2 sends a cell without comparing; any other non-zero state compares
// with what was sent and clears the state either way.
TEST(BuildPacket, StateMapDecidesBetweenSendingAndComparing) {
    EncoderFixture screen({});
    screen.SetMode(320, 200, 16);
    screen.Drain();
    const size_t cell = 3 * 40 + 5;
    for (const auto& [state, sent] : {std::pair{uint8_t{2}, true}, {uint8_t{1}, false}, {uint8_t{0x55}, false}}) {
        SCOPED_TRACE(int(state));
        screen.CellMap()[cell] = state;
        EXPECT_EQ(packet_records(screen.NextPacket()), sent ? Records{"short 0"} : Records{});
        EXPECT_EQ(screen.CellMap()[cell], 0);
    }
    screen.Put(5 * 8 + 7, 3 * 8 + 7, 0xBEEF);
    screen.CellMap()[cell] = 0x55;
    EXPECT_EQ(packet_records(screen.NextPacket()), Records{"short 0"});
    EXPECT_TRUE(screen.DecodedEqualsScreen());
}

// After a mode change every cell goes out once, even when the frame
// buffer's writer marks it "compare" before the scan and its bytes equal
// the fresh shadow's.
TEST(BuildPacket, EveryCellOfANewModeIsSentWhateverTheWriterMarks) {
    EncoderFixture screen({});
    screen.SetMode(320, 200, 16);
    screen.Drain();
    screen.SetMode(160, 96, 16);
    std::memset(screen.FrameBuffer().data(), 0x01, screen.Pitch() * 96);
    std::fill_n(screen.CellMap().begin(), 20 * 12, uint8_t{1});
    screen.Drain();
    EXPECT_TRUE(screen.DecodedEqualsScreen());
}

struct MarkCase {
    const char* name;
    EncoderRect rect;
    std::vector<size_t> cells;  // indices in the 40 x 25 state map
};

class AddDirtyRectTable : public ::testing::TestWithParam<MarkCase> {};

TEST_P(AddDirtyRectTable, MarksTheCellsTheClippedRectangleTouches) {
    EncoderFixture screen({});
    screen.SetMode(320, 200, 16);
    screen.Drain();
    screen.CellMap()[0] = 2;
    screen.Encoder().AddDirtyRect(GetParam().rect);
    std::vector<size_t> marked;
    for (size_t i = 1; i < 40 * 25; ++i)
        if (screen.CellMap()[i] == 1) marked.push_back(i);
    EXPECT_EQ(marked, GetParam().cells);
    EXPECT_EQ(screen.CellMap()[0], 2) << "a cell to be sent stays to be sent";
}

INSTANTIATE_TEST_SUITE_P(Rects, AddDirtyRectTable,
                         ::testing::Values(MarkCase{"one_pixel", {9, 17, 10, 18}, {2 * 40 + 1}},
                                           MarkCase{"two_by_two_cells", {7, 0, 9, 9}, {1, 40, 41}},
                                           MarkCase{"inverted", {20, 20, 10, 30}, {}},
                                           MarkCase{"empty", {20, 20, 20, 30}, {}},
                                           MarkCase{"left_of_screen", {-50, 0, -1, 200}, {}},
                                           MarkCase{"below_screen", {0, 200, 320, 400}, {}},
                                           MarkCase{"clipped_corner", {315, 195, 9999, 9999}, {40 * 25 - 1}},
                                           MarkCase{"extremes", {INT32_MIN, INT32_MIN, INT32_MIN + 1, INT32_MAX}, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Whole cells reach past the right edge into the next pixel row: reading the
// last cell of a row must not pass for having sent the first cell below it.
TEST(BuildPacket, EdgeCellDoesNotHideAChangeInTheRowBelow) {
    EncoderFixture screen({});
    screen.SetMode(1366, 768, 24);
    screen.Drain();
    screen.Draw({0, 8, 1, 9}, 0x123456);
    screen.Draw({1365, 7, 1366, 8}, 0x654321);
    screen.Drain();
    EXPECT_TRUE(screen.DecodedEqualsScreen());
}

// The scan steps over unchanged cells several at a time: a lone change is
// found wherever it lies in its row, at a step's edges and in the row's
// tail (171 cells a row), and so are several changes within one step.
TEST(BuildPacket, ScanFindsEachChangeAmongUnchangedCells) {
    EncoderFixture screen({});
    screen.SetMode(1366, 768, 24);
    screen.Drain();
    uint32_t colour = 0x102030;
    for (uint32_t row : {0u, 47u, 95u})
        for (uint32_t column : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 63u, 64u, 167u, 168u, 169u, 170u}) {
            SCOPED_TRACE(::testing::Message() << "cell " << column << ", " << row);
            const int32_t x = int32_t(column * 8 + 3), y = int32_t(row * 8 + 5);
            screen.Draw({x, y, x + 1, y + 1}, colour += 0x010101);
            EXPECT_EQ(screen.Drain(), 1u);
            EXPECT_TRUE(screen.DecodedEqualsScreen());
        }
    for (int32_t column : {2, 5, 6, 170}) screen.Draw({column * 8, 400, column * 8 + 1, 401}, colour += 0x010101);
    screen.Drain();
    EXPECT_TRUE(screen.DecodedEqualsScreen());
}

// Marked cells are first compared as runs across a row band: a change
// anywhere in a marked band (any pixel row of a cell, the run's first or last
// cell, the partial cell at the right edge) is still sent, and nothing else is.
TEST(BuildPacket, MarkedBandSendsExactlyItsChangedCells) {
    for (uint32_t bits : {16u, 24u}) {
        EncoderFixture screen({});
        screen.SetMode(1366, 768, bits);
        screen.Drain();
        uint32_t colour = 0x102030;
        const std::pair<int32_t, int32_t> changes[] = {{0, 80},   {127, 87},  {128, 80},
                                                       {643, 83}, {1365, 87}, {1360, 80}};
        for (const auto& [x, y] : changes) {
            SCOPED_TRACE(::testing::Message() << bits << " bits, pixel " << x << ", " << y);
            screen.Fill({x, y, x + 1, y + 1}, colour += 0x010101);
            screen.Encoder().AddDirtyRect({0, 80, 1366, 88});
            const std::vector<uint8_t> packet = screen.NextPacket();
            EXPECT_EQ(packet_records(packet, {.depth = bits / 8, .pack_3bit = true}).size(), 1u);
            EXPECT_EQ(screen.Drain(), 0u);
            EXPECT_TRUE(screen.DecodedEqualsScreen());
        }
    }
}

struct RepeatCase {
    bool short_forms;
    Records first_row;
};

class RepeatRecords : public ::testing::TestWithParam<RepeatCase> {};

// A row of equal cells is one cell and one repeat, which ends at the row's end.
TEST_P(RepeatRecords, RowOfEqualCellsIsOneCellAndARepeat) {
    EncoderFixture screen({.short_forms = GetParam().short_forms});
    screen.SetMode(320, 16, 16);
    screen.Fill({0, 0, 320, 16}, 0x1234);
    screen.Put(0, 8, 0x4321);
    screen.NextPacket();
    EXPECT_EQ(packet_records(screen.NextPacket()), GetParam().first_row);
    EXPECT_TRUE(screen.DecodedEqualsScreen());
}

INSTANTIATE_TEST_SUITE_P(Forms, RepeatRecords,
                         ::testing::Values(RepeatCase{true, {"short 0", "REP 39", "short 0", "short 0", "REP 38"}},
                                           RepeatCase{false,
                                                      {"RECT_COMPRESSED", "long REP 39", "RECT_COMPRESSED",
                                                       "RECT_COMPRESSED", "long REP 38"}}));

TEST(BuildPacket, CursorRecordsFollowShapeVisibilityAndPosition) {
    EncoderFixture screen({});
    screen.SetMode(320, 200, 16);
    screen.Drain();
    std::vector<uint8_t> masks(256);
    for (size_t i = 0; i < masks.size(); ++i) masks[i] = uint8_t(i * 7);
    screen.Encoder().SetCursorShape(5, 6, masks);
    screen.Encoder().MoveCursor(40, 50, true);
    EXPECT_EQ(packet_records(screen.NextPacket()), (Records{"CURSOR_SHAPE", "CURSOR_POS"}));
    const DecodedCursor& cursor = screen.Decoder().Cursor();
    EXPECT_EQ(std::vector<uint8_t>(cursor.mask_a.begin(), cursor.mask_a.end()),
              std::vector<uint8_t>(masks.begin(), masks.begin() + 128));
    EXPECT_EQ(cursor.mask_b[0], masks[128]);
    EXPECT_EQ(std::tuple(cursor.hotspot_x, cursor.hotspot_y, cursor.x, cursor.y), std::tuple(5, 6, 40, 50));
    // The shape record carries the cursor's position too (y before x on the wire).
    EXPECT_EQ(std::tuple(cursor.shape_x, cursor.shape_y), std::tuple(40, 50));

    screen.Encoder().MoveCursor(-1, 0, false);
    screen.Encoder().MoveCursor(-1, 0, false);
    EXPECT_EQ(packet_records(screen.NextPacket()), Records{"CURSOR_SHAPE"});
    EXPECT_EQ(cursor.mask_a[0], 0xFF);
    EXPECT_EQ(cursor.mask_b[127], 0x00);
    EXPECT_EQ(std::tuple(cursor.hotspot_x, cursor.hotspot_y), std::tuple(0, 0));

    screen.Encoder().MoveCursor(10, 12, true);
    EXPECT_EQ(packet_records(screen.NextPacket()), (Records{"CURSOR_SHAPE", "CURSOR_POS"}));
    EXPECT_EQ(std::tuple(cursor.shape_x, cursor.shape_y, cursor.x, cursor.y), std::tuple(10, 12, 10, 12));
    EXPECT_EQ(cursor.mask_a[1], masks[1]);
    EXPECT_TRUE(screen.NextPacket().empty());
}

TEST(BuildPacket, NoPositionRecordsWithoutTheCursorSwitch) {
    EncoderFixture screen({.cursor_positions = false});
    screen.SetMode(320, 200, 16);
    screen.Drain();
    screen.Encoder().MoveCursor(40, 50, true);
    EXPECT_TRUE(screen.NextPacket().empty());
}

}  // namespace

namespace {

// A caller's buffer below the device's packet size bounds the packet too.
TEST(BuildPacket, SmallerBufferThanTheMaxPacketBoundsEachPacket) {
    EncoderFixture screen({.max_packet = 65536});
    screen.SetMode(320, 200, 24);
    screen.FillNoise({0, 0, 320, 200}, 9);
    std::vector<uint8_t> out(2000);
    for (int length = screen.Encoder().BuildPacket(out); length > 0; length = screen.Encoder().BuildPacket(out)) {
        ASSERT_LE(length, 2000);
        ASSERT_TRUE(screen.Decoder().DecodeMessage(std::span(out).first(size_t(length))).ok);
    }
    EXPECT_TRUE(screen.DecodedEqualsScreen());
}

}  // namespace
