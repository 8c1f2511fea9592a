/*
 * Reads the client's capability record and turns it into the switches the encoder runs with. The
 * record is copied in from raw bytes, apply_enable_op4 may then clear feature bits, and
 * derive_encoder_switches computes the result, so the clearing must come before the deriving to
 * have an effect.
 */
#include "cellstream/encoder_caps.h"

#include <cstring>

#include "cellstream/byte_cursor.h"

EncoderCaps EncoderCaps::FromBytes(std::span<const uint8_t, kEncoderCapsSize> bytes)
{
    EncoderCaps caps;
    std::memcpy(&caps, bytes.data(), kEncoderCapsSize);
    return caps;
}

EncoderCaps EncoderCaps::FromDescriptor(std::span<const uint8_t> descriptor)
{
    // Longer descriptors are accepted and the bytes after the record ignored.
    if (descriptor.size() < kEncoderCapsDescriptorOffset + kEncoderCapsSize)
        throw CellStreamError(CellStreamFault::Truncated, "client descriptor too short for the capability record");
    return FromBytes(descriptor.subspan(kEncoderCapsDescriptorOffset).first<kEncoderCapsSize>());
}

void EncoderCaps::ToBytes(std::span<uint8_t, kEncoderCapsSize> bytes) const
{
    std::memcpy(bytes.data(), this, kEncoderCapsSize);
}

// Only takes features away: enabling never sets a bit the client didn't send.
void apply_enable_op4(EncoderCaps& caps, bool enableOp4)
{
    if (!enableOp4)
        caps.featureWord &= ~kEnableOp4FeatureMask;
}

// Without the magic, everything but the cache size keeps its default. Some bits count only in
// company: pacing needs the 24-bit feature, and JPEG cells need YUV cells.
EncoderSwitches derive_encoder_switches(const EncoderCaps& caps)
{
    EncoderSwitches s;
    // The cache size counts even without the magic.
    s.cacheSize = caps.cacheSize ? caps.cacheSize : kDefaultCacheSize;
    if (!caps.HasMagic())
        return s;

    const uint32_t f = caps.featureWord;
    s.capsPresent = true;
    s.featureWord = f;
    s.palette16 = f & kFeaturePalette16;
    s.rgb565Mode = !(f & kFeature24Bit);
    s.pacing = (f & kFeature24Bit) && (f & kFeaturePacing);
    s.sortedPalettes = f & kFeatureSortedPalettes;
    s.pack3Bit = f & kFeaturePack3Bit;
    s.yuvCells = f & kFeatureYuvCells;
    s.packBitsYuv = f & kFeaturePackBitsYuv;
    s.jpegCells = s.yuvCells && (f & kFeatureJpegCells);
    // Also set when the drop bit comes alone, as jpegCells is then off.
    s.jpegCombinationIgnored = (f & (kFeatureJpegCells | kFeatureJpegCellsDrop)) && !s.jpegCells;
    s.jpegPadding = f & kFeatureJpegPadding;
    s.shortForms = caps.extensionWord & kExtensionShortForms;
    s.cursorPositions = caps.cursorWord & kCursorWordPositions;

    if (caps.cellSize != 0) {
        // The limit is for three bytes per pixel whatever the screen depth: size 8 needs 192
        // bytes. A size over it keeps the default and is flagged.
        if (uint32_t(caps.cellSize) * caps.cellSize * 3 <= kMaxCellBytes)
            s.cellSize = caps.cellSize;
        else
            s.cellSizeIgnored = true;
    }
    if (caps.maxPacket != 0)
        s.maxPacket = caps.maxPacket;
    if (s.pacing) {
        s.readyRingEntries = 64;
        s.pendingCopyCells = 2048;
        s.copyHoldOffMs = 20;
    }
    return s;
}
