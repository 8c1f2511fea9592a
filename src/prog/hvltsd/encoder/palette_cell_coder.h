// Palette cells: the long RECT_COMPRESSED, and with the short forms the short
// and op3 records, which leave the palette out when the cell's sorted colours
// are the first colours of the last palette sent.
#pragma once

#include <array>
#include <cstdint>

#include "cell_coder.h"
#include "palette_builder.h"

struct PaletteCoderSwitches {
    bool short_forms = false;  // bit 30 of the extension word; never on 8-bit screens
    bool palette16 = false;    // feature bit 0: 15 and 16 colours still take a palette record
    bool sorted = false;       // feature bit 2: the palettes are sorted, so they may be reused
    bool short_rect = false;   // 8-pixel cells of 2-byte colours: the short RECT_COMPRESSED forms fit
};

class PaletteCellCoder : public ICellCoder {
public:
    void Configure(const PaletteCoderSwitches& switches);
    // Forgets the last palette sent (a desktop mode record makes the device forget it).
    void ResetState() { previous_count_ = 0; }
    // Whether a cell of n colours goes as a palette cell; else the many-colour rule holds.
    bool Takes(unsigned colours) const;
    // `cell.palette` holds the cell's palette, of a count Takes accepts.
    void Code(const CellToCode& cell, CellStreamWriter& writer, CellByteWriter& out) override;

private:
    bool Reuses(const CellPalette& palette) const;

    PaletteCoderSwitches switches_;
    std::array<uint8_t, kMaxPaletteColours * 3> previous_{};
    unsigned previous_count_ = 0;
};
