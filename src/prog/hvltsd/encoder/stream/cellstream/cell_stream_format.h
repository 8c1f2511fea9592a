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

enum CellOp : uint8_t {
    kOpCursorPos = 0x01,
    kOpCursorShape = 0x02,
    kOpPalette = 0x03,
    kOpRect = 0x04,
    kOpRectCompressed = 0x05,
    kOpRep = 0x08,
    kOpDesktopMode = 0x09,
    kOpSRect = 0x0B,          // reserved: never sent
    kOpSCopyRect = 0x0C,
    kOpText = 0x0D,           // reserved
    kOpExpanded = 0x0E,       // reserved
    kOpDesktopSize = 0x0F,    // reserved
    kOpRectLost = 0x15,       // reserved
    kOpRect8x8FromCache = 0x21, // reserved, also 0x22
    kOpRect8x8FromCache2 = 0x22,
};

enum ShortGroup : uint8_t {
    kGroupRectCompressed = 0,
    kGroupRectCompressedNoPal = 1,
    kGroupRep = 2,
    kGroupRect8x8FromCache = 3, // reserved
    kGroupHueCell = 4,
    kGroupOp3CellCompressed = 5,
    kGroupOp3CellCompressedNoPal = 6,
    kGroupYuvOrJpeg = 7,
};

// Flags shared by cell records (long op flags and short flags).
inline constexpr uint8_t kFlagCellRecord = 0x80; // long-form cell records
inline constexpr uint8_t kFlagX = 0x10;          // an x byte follows
inline constexpr uint8_t kFlagY = 0x20;          // a y byte follows
inline constexpr uint8_t kFlagCoordinates = kFlagX | kFlagY;
inline constexpr uint8_t kFlagColourCountMask = 0x0F; // n - 1, or the bits code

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

inline constexpr size_t kCursorMaskBytes = 128; // 32 rows of 4 bytes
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
inline constexpr size_t kHueBytes = 16;    // one per 2 x 2 block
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
