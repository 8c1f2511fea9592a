/*
 * Turns two input bytes into encoder switches: three bits choose optional features, while the YUV
 * and JPEG cell features stay on.
 */
#include "fuzz_switches.h"

EncoderSwitches fuzz_switches(uint8_t features, uint8_t cellSizeChoice)
{
    static constexpr uint16_t kCellSizes[] = {0, 4, 8, 16};
    EncoderCaps caps{};
    caps.magic = kEncoderCapsMagic;
    caps.featureWord = (features & 0x01 ? kFeature24Bit : 0) | (features & 0x02 ? kFeaturePack3Bit : 0) |
                       (features & 0x04 ? kFeatureJpegPadding : 0) | kFeatureYuvCells | kFeatureJpegCells;
    // The remainder keeps the index inside the table: 7 picks 16.
    caps.cellSize = kCellSizes[cellSizeChoice % 4];
    return derive_encoder_switches(caps);
}
