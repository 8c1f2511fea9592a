/*
 * Chooses the record form for a cell with a palette and remembers the colours last sent, so that a
 * later cell can leave them out. Takes decides by colour count whether a cell belongs here, and
 * Code then picks the long, short or op3 form from the switches. Configure must come first, and it
 * also forgets the remembered colours.
 */
#include "palette_cell_coder.h"

#include <algorithm>

#include "cellstream/cell_stream_writer.h"

namespace {

constexpr unsigned kShortLimit = 14;  // colours without feature bit 0, and of the short RECT_COMPRESSED forms

}  // namespace

void PaletteCellCoder::Configure(const PaletteCoderSwitches& switches) {
    switches_ = switches;
    ResetState();
}

bool PaletteCellCoder::Takes(unsigned colours) const {
    if (colours < 1 || colours > kMaxPaletteColours) return false;
    return !switches_.short_forms || switches_.palette16 || colours <= kShortLimit;
}

// Compares only the cell's own colours with the start of the previous ones: after 1, 5, 9 a cell
// of 1, 5 matches, but one of 5, 9 does not.
bool PaletteCellCoder::Reuses(const CellPalette& palette) const {
    if (!switches_.sorted || palette.count > previous_count_) return false;
    const auto colours = palette.Colours();
    return std::equal(colours.begin(), colours.end(), previous_.begin());
}

void PaletteCellCoder::Code(const CellToCode& cell, CellStreamWriter& writer, CellByteWriter& out) {
    const CellPalette& palette = *cell.palette;
    const PaletteCell coded = palette.AsCell();
    bool carries_palette = true;
    if (!switches_.short_forms) {
        writer.WriteRectCompressed(out, cell.x, cell.y, coded);
    } else {
        carries_palette = !Reuses(palette);
        if (switches_.short_rect && palette.count <= kShortLimit) {
            if (carries_palette)
                writer.WriteShortRectCompressed(out, cell.x, cell.y, coded);
            else
                writer.WriteShortRectCompressedNoPal(out, cell.x, cell.y, coded);
        } else if (carries_palette) {
            writer.WriteOp3Cell(out, cell.x, cell.y, coded);
        } else {
            writer.WriteOp3CellNoPal(out, cell.x, cell.y, coded);
        }
    }
    // A reused palette leaves the longer one remembered, so later cells can still match all of it.
    if (carries_palette) {
        const auto colours = palette.Colours();
        std::copy(colours.begin(), colours.end(), previous_.begin());
        previous_count_ = palette.count;
    }
}
