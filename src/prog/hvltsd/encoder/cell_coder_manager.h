// Chooses how each cell of the scan goes on the wire: into the JPEG cells
// block, as a repeat of the cell to its left, as a palette cell, or by the
// many-colour rule (YUV or raw cell). 24-bit screens in RGB565 mode are
// coded as 16-bit cells, each followed by its hue record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cell_coder.h"
#include "cell_conversions.h"
#include "cellstream/encoder_caps.h"
#include "palette_builder.h"
#include "palette_cell_coder.h"
#include "raw_cell_coder.h"
#include "screen_geometry.h"
#include "yuv_cell_coder.h"

class CellByteWriter;
class CellStreamWriter;
class JpegCellBuffer;

class CellCoderManager {
public:
    // `jpeg`: the buffer JPEG cells go to while the JPEG path is on (feature
    // bits 7 and 12 on a 24-bit screen with 8-pixel cells); may be null.
    void Configure(const ScreenGeometry& geometry, const EncoderSwitches& switches, JpegCellBuffer* jpeg);
    // Forgets the previous cell, the last palette and any pending repeat (a
    // desktop mode unsets the position).
    void ResetState();
    // Copy passes code every cell themselves: the device copies right after them.
    void EnableJpeg(bool on) { jpeg_on_ = on; }
    // False once the JPEG cells block is as large as a scan may make it.
    bool JpegRoomLeft() const;

    // Hands `cell` (cell size rows of cell row bytes) to the JPEG cells block,
    // counts it as a repeat, or writes any pending repeat and then the cell's records.
    void Code(const CellToCode& cell, CellStreamWriter& writer, CellByteWriter& out);
    // Writes a pending repeat record; the end of every scan calls it.
    void FlushRepeat(CellStreamWriter& writer, CellByteWriter& out);

private:
    bool IsRepeat(const CellToCode& cell, const CellStreamWriter& writer) const;
    // Counts the cell as a repeat when it is one (with its hue in RGB565 mode).
    bool CountRepeat(const CellToCode& cell, CellStreamWriter& writer, CellByteWriter& out);
    bool JpegPathOn() const;
    void WriteHue(const CellToCode& cell, CellStreamWriter& writer, CellByteWriter& out) const;
    // The many-colour rule: a YUV cell where allowed, else a raw cell.
    ICellCoder& ManyColourCoder();

    unsigned depth_ = 1;  // bytes per coded pixel: 2 in RGB565 mode
    bool rgb565_ = false;
    bool short_repeats_ = false;
    bool yuv_ = false;
    PaletteOrder order_ = PaletteOrder::kFirstSeen;
    JpegCellBuffer* jpeg_ = nullptr;
    bool jpeg_on_ = true;

    std::vector<uint8_t> previous_;  // the last cell coded, as read
    bool previous_valid_ = false;
    uint8_t repeat_count_ = 0;
    // The cell in its coding depth; in RGB565 mode padded with zeros to the 24-bit size.
    std::vector<uint8_t> coded_;
    CellPalette palette_;

    RawCellCoder raw_;
    PaletteCellCoder palette_coder_;
    YuvCellCoder yuv_coder_;
};
