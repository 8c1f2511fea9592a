/*
 * Turns the two input bytes into a capability record and derives the switches from it; the YUV and
 * JPEG cell bits are set whatever the input says.
 */
#include "fuzz_switches.h"

EncoderSwitches fuzz_switches(uint8_t features, uint8_t cell_size_choice) {
    static constexpr uint16_t kCellSizes[] = {0, 4, 8, 16};
    EncoderCaps caps{};
    caps.magic = kEncoderCapsMagic;
    caps.feature_word = (features & 0x01 ? kFeature24Bit : 0) | (features & 0x02 ? kFeaturePack3Bit : 0) |
                        (features & 0x04 ? kFeatureJpegPadding : 0) | kFeatureYuvCells | kFeatureJpegCells;
    caps.cell_size = kCellSizes[cell_size_choice % 4];
    return derive_encoder_switches(caps);
}
