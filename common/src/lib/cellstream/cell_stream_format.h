// Record layouts of the cell stream: the body of every video packet and of the
// JPEG cells block. All values little-endian; cell coordinates are single bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// Header word H: bit 15 clear gives the long form (H = bytes after H, then an
// op word with the op code in its high byte and the flags in its low byte);
// bit 15 set gives the short form (bits 12-14 group, bits 6-11 field F, bits 0-5 flags).
inline constexpr uint16_t kShortFormBit = 0x8000;
inline constexpr unsigned kShortGroupShift = 12;
inline constexpr unsigned kShortFieldShift = 6;
inline constexpr uint16_t kShortFieldMax = 0x3F;
inline constexpr uint16_t kShortFlagsMask = 0x3F;

// Op codes of the long form.
inline constexpr uint8_t kOpCursorPos = 0x01;
inline constexpr uint8_t kOpCursorShape = 0x02;
inline constexpr uint8_t kOpPalette = 0x03;
inline constexpr uint8_t kOpRect = 0x04;
inline constexpr uint8_t kOpRectCompressed = 0x05;
inline constexpr uint8_t kOpRep = 0x08;
inline constexpr uint8_t kOpDesktopMode = 0x09;
inline constexpr uint8_t kOpSRect = 0x0B;  // reserved: never sent
inline constexpr uint8_t kOpSCopyRect = 0x0C;
inline constexpr uint8_t kOpText = 0x0D;              // reserved
inline constexpr uint8_t kOpExpanded = 0x0E;          // reserved
inline constexpr uint8_t kOpDesktopSize = 0x0F;       // reserved
inline constexpr uint8_t kOpRectLost = 0x15;          // reserved
inline constexpr uint8_t kOpRect8x8FromCache = 0x21;  // reserved, also 0x22
inline constexpr uint8_t kOpRect8x8FromCache2 = 0x22;

// Groups of the short form.
inline constexpr uint8_t kGroupRectCompressed = 0;
inline constexpr uint8_t kGroupRectCompressedNoPal = 1;
inline constexpr uint8_t kGroupRep = 2;
inline constexpr uint8_t kGroupRect8x8FromCache = 3;  // reserved
inline constexpr uint8_t kGroupHueCell = 4;
inline constexpr uint8_t kGroupOp3CellCompressed = 5;
inline constexpr uint8_t kGroupOp3CellCompressedNoPal = 6;
inline constexpr uint8_t kGroupYuvOrJpeg = 7;

// Flags shared by cell records (long op flags and short flags).
inline constexpr uint8_t kFlagCellRecord = 0x80;  // long-form cell records
inline constexpr uint8_t kFlagX = 0x10;           // an x byte follows
inline constexpr uint8_t kFlagY = 0x20;           // a y byte follows
inline constexpr uint8_t kFlagCoordinates = kFlagX | kFlagY;
inline constexpr uint8_t kFlagColourCountMask = 0x0F;  // n - 1, or the bits code

// The last cell position, which the writer and the decoder keep alike: each
// cell record sets it, a repeat record moves it on by its count and a desktop
// mode record unsets it. A cell record leaves out the coordinate bytes that
// equal the position it implies, so both sides must infer the same one.
struct LastCellPosition {
    bool set = false;
    unsigned x = 0;
    unsigned y = 0;

    void Unset() { set = false; }
    void Cell(unsigned cell_x, unsigned cell_y) {
        set = true;
        x = cell_x;
        y = cell_y;
    }
    void MoveOn(unsigned count) { x += count; }
    // A cell without coordinate bytes lies right of the last cell, on its row.
    unsigned ImpliedX() const { return x + 1; }
    unsigned ImpliedY() const { return y; }
};

// Group 6 with bit 11 of H set refers to the 12-bit cache: never sent.
inline constexpr uint16_t kNoPalCacheBit = 0x0800;

// Fixed header words.
inline constexpr uint16_t kHeaderShortRep = 0xA040;
inline constexpr uint16_t kHeaderHueCell = 0xC4B0;
inline constexpr uint16_t kHeaderYuvCell = 0xF040;
inline constexpr uint16_t kHeaderJpegCells = 0xF0C1;
inline constexpr uint16_t kYuvFieldCell = 1;
inline constexpr uint16_t kYuvFieldJpegCells = 3;
inline constexpr uint8_t kYuvFlagPackBits = 0x01;

// Long-form H values of the fixed-size records.
inline constexpr uint16_t kCursorPosH = 6;
inline constexpr uint16_t kCursorShapeH = 274;
inline constexpr uint16_t kPaletteH = 514;
inline constexpr uint16_t kRepH = 3;
inline constexpr uint16_t kDesktopModeH = 8;
inline constexpr uint16_t kSCopyRectH = 14;

inline constexpr size_t kCursorMaskBytes = 128;  // 32 rows of 4 bytes
inline constexpr uint32_t kCursorShapeWord0 = 1;
inline constexpr uint32_t kCursorShapeWord1 = 0;
inline constexpr size_t kPaletteEntries = 256;
inline constexpr size_t kMaxPaletteColours = 16;

// Whole-record sizes (H + 2).
inline constexpr size_t kDesktopModeRecordSize = kDesktopModeH + 2;
inline constexpr size_t kPaletteRecordSize = kPaletteH + 2;
inline constexpr size_t kCursorShapeRecordSize = kCursorShapeH + 2;
inline constexpr size_t kCursorPosRecordSize = kCursorPosH + 2;
inline constexpr size_t kSCopyRectRecordSize = kSCopyRectH + 2;
inline constexpr size_t kLongRepRecordSize = kRepH + 2;
inline constexpr size_t kShortRepRecordSize = 3;
inline constexpr size_t kHueCellRecordSize = 20;
static_assert(kCursorShapeH == 2 + 4 + 4 + 4 * 2 + 2 * kCursorMaskBytes);
static_assert(kPaletteH == 2 + 2 * kPaletteEntries);
static_assert(kDesktopModeRecordSize == 10 && kPaletteRecordSize == 516 && kCursorShapeRecordSize == 276);

// Hue and YUV cells exist for 8 x 8 cells only.
inline constexpr unsigned kFixedCellSize = 8;
inline constexpr size_t kHueBytes = 16;  // one per 2 x 2 block
inline constexpr size_t kYuvLumaBytes = 64;
inline constexpr size_t kYuvChromaBytes = 16;
inline constexpr size_t kYuvCellBytes = kYuvLumaBytes + 2 * kYuvChromaBytes;
inline constexpr size_t kYuvPackBitsLimit = 89;

// JPEG cells block: u16 0xF0C1, [2 zero bytes with feature bit 15], u32 m,
// u32 j, j bytes of JPEG picture, (m - 4 - j) / 4 list entries.
struct JpegCellEntry {
    uint8_t kind;
    uint8_t run;  // header entry: mode
    uint8_t x;    // header entry: screen width / 8
    uint8_t y;    // header entry: screen height / 8
};
static_assert(sizeof(JpegCellEntry) == 4);
static_assert(offsetof(JpegCellEntry, run) == 1 && offsetof(JpegCellEntry, x) == 2 && offsetof(JpegCellEntry, y) == 3);
inline constexpr uint8_t kJpegEntryHeader = 1;
inline constexpr uint8_t kJpegEntryRun = 2;
inline constexpr uint8_t kJpegCellMode = 1;
// Picture of the cell planes: 16 pixels wide, 16 rows per pair of cells.
inline constexpr unsigned kJpegPictureWidth = 16;
inline constexpr unsigned kJpegRowsPerPair = 16;
inline constexpr unsigned kJpegRowLimit = 32768;
