#include "cell_coder_manager.h"

#include <algorithm>
#include <limits>

#include "cellstream/cell_stream_writer.h"
#include "jpeg/jpeg_cell_buffer.h"

namespace {

// What a scan adds to the JPEG block's estimate before it reads the next cell.
constexpr size_t kJpegCellEstimateStep = 6;

}  // namespace

void CellCoderManager::Configure(const ScreenGeometry& geometry, const EncoderSwitches& switches,
                                 JpegCellBuffer* jpeg) {
    const bool eight_bit = geometry.bytes_per_pixel == 1;
    const bool fixed_cells = geometry.cell_size == kFixedCellSize;
    rgb565_ = geometry.bytes_per_pixel == 3 && switches.rgb565_mode;
    depth_ = rgb565_ ? 2 : geometry.bytes_per_pixel;
    // 8-bit screens never use the short forms, not even for repeats.
    short_repeats_ = switches.short_forms && !eight_bit;
    yuv_ = geometry.bytes_per_pixel == 3 && !rgb565_ && fixed_cells && switches.yuv_cells;
    order_ = switches.sorted_palettes && !eight_bit ? PaletteOrder::kSorted : PaletteOrder::kFirstSeen;
    jpeg_ = yuv_ && switches.jpeg_cells ? jpeg : nullptr;
    palette_coder_.Configure({.short_forms = short_repeats_,
                              .palette16 = switches.palette16,
                              .sorted = order_ == PaletteOrder::kSorted,
                              .short_rect = fixed_cells && depth_ == 2});
    yuv_coder_.Configure(switches.pack_bits_yuv);
    previous_.assign(geometry.CellBytes(), 0);
    // Zeroed once, so the tail of a raw RGB565 cell never carries stale bytes.
    coded_.assign(geometry.CellBytes(), 0);
    ResetState();
}

void CellCoderManager::ResetState() {
    previous_valid_ = false;
    repeat_count_ = 0;
    palette_coder_.ResetState();
}

bool CellCoderManager::JpegPathOn() const { return jpeg_ && jpeg_on_; }

bool CellCoderManager::JpegRoomLeft() const {
    if (!JpegPathOn()) return true;
    return !jpeg_->Full() && jpeg_->SizeEstimate() + kJpegCellEstimateStep <= kJpegCellEstimateLimit;
}

bool CellCoderManager::IsRepeat(const CellToCode& cell, const CellStreamWriter& writer) const {
    const LastCellPosition& last = writer.Position();
    // The repeat count is one byte on the wire.
    if (!previous_valid_ || !last.set || repeat_count_ == std::numeric_limits<uint8_t>::max()) return false;
    return cell.y == last.y && cell.x == last.x + repeat_count_ + 1 &&
           std::equal(cell.pixels.begin(), cell.pixels.end(), previous_.begin(), previous_.end());
}

ICellCoder& CellCoderManager::ManyColourCoder() {
    if (yuv_) return yuv_coder_;
    return raw_;
}

void CellCoderManager::WriteHue(const CellToCode& cell, CellStreamWriter& writer, CellByteWriter& out) const {
    std::array<uint8_t, kHueBytes> hue;
    cell_hue(cell.pixels.first<kCell24Bytes>(), hue);
    writer.WriteHueCell(out, cell.x, cell.y, hue);
}

bool CellCoderManager::CountRepeat(const CellToCode& cell, CellStreamWriter& writer, CellByteWriter& out) {
    if (!IsRepeat(cell, writer)) return false;
    ++repeat_count_;
    // The hue goes ahead of the repeat record; the repeat copies the whole cell.
    if (rgb565_) WriteHue(cell, writer, out);
    return true;
}

void CellCoderManager::Code(const CellToCode& cell, CellStreamWriter& writer, CellByteWriter& out) {
    // Without the JPEG path the palette decides nothing for a repeat: skip building it.
    const bool jpeg_path = JpegPathOn();
    if (!jpeg_path && CountRepeat(cell, writer, out)) return;
    // The coded form of the cell: RGB565 pixels first in RGB565 mode.
    std::span<const uint8_t> coded = cell.pixels;
    if (rgb565_) {
        cell_to_rgb565(cell.pixels.first<kCell24Bytes>(), std::span(coded_).first<kCell565Bytes>());
        coded = coded_;
    }
    const bool few_colours = build_cell_palette(rgb565_ ? coded.first(kCell565Bytes) : coded, depth_, order_, palette_);
    if (!few_colours && jpeg_path && jpeg_->AddCell(cell.pixels.first<kCell24Bytes>(), cell.x, cell.y)) return;
    if (jpeg_path && CountRepeat(cell, writer, out)) return;
    FlushRepeat(writer, out);
    const CellToCode to_code{cell.x, cell.y, coded, few_colours ? &palette_ : nullptr};
    if (few_colours && palette_coder_.Takes(palette_.count))
        palette_coder_.Code(to_code, writer, out);
    else
        ManyColourCoder().Code(to_code, writer, out);
    if (rgb565_) WriteHue(cell, writer, out);
    std::copy(cell.pixels.begin(), cell.pixels.end(), previous_.begin());
    previous_valid_ = true;
}

void CellCoderManager::FlushRepeat(CellStreamWriter& writer, CellByteWriter& out) {
    if (repeat_count_ == 0) return;
    writer.WriteRepeat(out, repeat_count_, short_repeats_);
    repeat_count_ = 0;
}
