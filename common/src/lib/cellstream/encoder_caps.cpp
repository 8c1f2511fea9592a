#include "cellstream/encoder_caps.h"

#include <cstring>

#include "cellstream/byte_cursor.h"

EncoderCaps EncoderCaps::FromBytes(std::span<const uint8_t, kEncoderCapsSize> bytes) {
    EncoderCaps caps;
    std::memcpy(&caps, bytes.data(), kEncoderCapsSize);
    return caps;
}

EncoderCaps EncoderCaps::FromDescriptor(std::span<const uint8_t> descriptor) {
    if (descriptor.size() < kEncoderCapsDescriptorOffset + kEncoderCapsSize)
        throw CellStreamError(CellStreamFault::kTruncated, "client descriptor too short for the capability record");
    return FromBytes(descriptor.subspan(kEncoderCapsDescriptorOffset).first<kEncoderCapsSize>());
}

void EncoderCaps::ToBytes(std::span<uint8_t, kEncoderCapsSize> bytes) const {
    std::memcpy(bytes.data(), this, kEncoderCapsSize);
}

void apply_enable_op4(EncoderCaps& caps, bool enable_op4) {
    if (!enable_op4) caps.feature_word &= ~kEnableOp4FeatureMask;
}

EncoderSwitches derive_encoder_switches(const EncoderCaps& caps) {
    EncoderSwitches s;
    // The cache size counts even without the magic.
    s.cache_size = caps.cache_size ? caps.cache_size : kDefaultCacheSize;
    if (!caps.HasMagic()) return s;

    const uint32_t f = caps.feature_word;
    s.caps_present = true;
    s.feature_word = f;
    s.palette16 = f & kFeaturePalette16;
    s.rgb565_mode = !(f & kFeature24Bit);
    s.pacing = (f & kFeature24Bit) && (f & kFeaturePacing);
    s.sorted_palettes = f & kFeatureSortedPalettes;
    s.pack_3bit = f & kFeaturePack3Bit;
    s.yuv_cells = f & kFeatureYuvCells;
    s.pack_bits_yuv = f & kFeaturePackBitsYuv;
    s.jpeg_cells = s.yuv_cells && (f & kFeatureJpegCells);
    s.jpeg_combination_ignored = (f & (kFeatureJpegCells | kFeatureJpegCellsDrop)) && !s.jpeg_cells;
    s.jpeg_padding = f & kFeatureJpegPadding;
    s.short_forms = caps.extension_word & kExtensionShortForms;
    s.cursor_positions = caps.cursor_word & kCursorWordPositions;

    if (caps.cell_size != 0) {
        // Changes are marked in 8-pixel cells, and cell coordinates travel as
        // single bytes, which a cell smaller than 8 would overrun on a screen
        // that 8-pixel cells serve; so only whole multiples of the map's cell
        // that fit the cell buffers are taken.
        if (caps.cell_size % kDefaultCellSize == 0 && uint32_t(caps.cell_size) * caps.cell_size * 3 <= kMaxCellBytes)
            s.cell_size = caps.cell_size;
        else
            s.cell_size_ignored = true;
    }
    if (caps.max_packet != 0) s.max_packet = caps.max_packet;
    if (s.pacing) {
        s.ready_ring_entries = 64;
        s.pending_copy_cells = 2048;
        s.copy_hold_off_ms = 20;
    }
    return s;
}
