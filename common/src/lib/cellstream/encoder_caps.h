// The access device's screen decoder capabilities: the 796 bytes of the client
// descriptor from offset 484, and the encoder switches that follow from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr size_t kEncoderCapsSize = 796;
inline constexpr size_t kEncoderCapsDescriptorOffset = 484;
inline constexpr uint32_t kEncoderCapsMagic = 0x9034AA12;

inline constexpr uint32_t kDefaultCellSize = 8;
inline constexpr uint32_t kDefaultMaxPacket = 1400;
inline constexpr uint32_t kDefaultCacheSize = 0x200000;
// The encoder keeps per-cell buffers of this size; a cell of 24-bit pixels must fit.
inline constexpr uint32_t kMaxCellBytes = 4096;

// Bits of the feature word.
inline constexpr uint32_t kFeaturePalette16 = 1u << 0;       // 15 and 16 colours as palette cells
inline constexpr uint32_t kFeature24Bit = 1u << 1;           // 24-bit cells at 24 bits (else RGB565 plus hue)
inline constexpr uint32_t kFeatureSortedPalettes = 1u << 2;  // sorted palettes and palette reuse
inline constexpr uint32_t kFeaturePack3Bit = 1u << 3;        // 5 to 8 colours in 3-bit indices
inline constexpr uint32_t kFeaturePacing = 1u << 4;  // with bit 1: larger ring, more pending cells, shorter hold-off
inline constexpr uint32_t kFeatureUnscaledGrabbing = 1u << 6;  // read by the video relay
inline constexpr uint32_t kFeatureYuvCells = 1u << 7;
inline constexpr uint32_t kFeaturePackBitsYuv = 1u << 10;
inline constexpr uint32_t kFeatureJpegCells = 1u << 12;
inline constexpr uint32_t kFeatureJpegCellsDrop = 1u << 14;  // a JPEG cell mode that stores nothing: not served
inline constexpr uint32_t kFeatureJpegPadding = 1u << 15;    // two padding bytes after the JPEG cells block header word
inline constexpr uint32_t kFeatureStreamGrabber = 1u << 16;  // read by the video relay
inline constexpr uint32_t kExtensionShortForms = 1u << 30;
inline constexpr uint32_t kCursorWordPositions = 1u << 3;

// Feature bits that "EnableOp4" (group "video" of korrel.conf) must allow: bits 7, 10, 12, 13 and 14.
inline constexpr uint32_t kEnableOp4FeatureMask = 0x7480;
static_assert(kEnableOp4FeatureMask ==
              (kFeatureYuvCells | kFeaturePackBitsYuv | kFeatureJpegCells | 1u << 13 | kFeatureJpegCellsDrop));

// The record as it lies in the descriptor. The reserved bytes carry other
// parts of the descriptor and are kept so that the record goes back unchanged.
struct EncoderCaps {
    uint32_t magic;
    uint8_t reserved4[44];
    uint32_t extension_word;
    uint8_t reserved52[428];
    uint32_t cursor_word;
    uint8_t reserved484[118];
    uint16_t cell_size;
    uint8_t reserved604[4];
    uint32_t cache_size;
    uint32_t max_packet;
    uint32_t feature_word;
    uint8_t reserved620[176];

    static EncoderCaps FromBytes(std::span<const uint8_t, kEncoderCapsSize> bytes);
    // Reads the record out of a whole client descriptor.
    static EncoderCaps FromDescriptor(std::span<const uint8_t> descriptor);
    void ToBytes(std::span<uint8_t, kEncoderCapsSize> bytes) const;

    bool HasMagic() const { return magic == kEncoderCapsMagic; }
};
static_assert(sizeof(EncoderCaps) == kEncoderCapsSize);
static_assert(offsetof(EncoderCaps, magic) == 0);
static_assert(offsetof(EncoderCaps, extension_word) == 48);
static_assert(offsetof(EncoderCaps, cursor_word) == 480);
static_assert(offsetof(EncoderCaps, cell_size) == 602);
static_assert(offsetof(EncoderCaps, cache_size) == 608);
static_assert(offsetof(EncoderCaps, max_packet) == 612);
static_assert(offsetof(EncoderCaps, feature_word) == 616);

// Clears the feature bits that need "EnableOp4" when it is off. The link does
// this on its copy before the encoder sees the record.
void apply_enable_op4(EncoderCaps& caps, bool enable_op4);

// What the encoder (and a decoder of its stream) does with a record.
struct EncoderSwitches {
    bool caps_present = false;
    uint32_t feature_word = 0;
    bool palette16 = false;         // bit 0
    bool rgb565_mode = true;        // bit 1 clear, or no record
    bool pacing = false;            // bits 1 and 4
    bool sorted_palettes = false;   // bit 2
    bool pack_3bit = false;         // bit 3
    bool yuv_cells = false;         // bit 7
    bool pack_bits_yuv = false;     // bit 10
    bool jpeg_cells = false;        // bits 7 and 12
    bool jpeg_padding = false;      // bit 15
    bool short_forms = false;       // bit 30 of the extension word
    bool cursor_positions = false;  // bit 3 of the cursor word
    // Bits 12 or 14 in a combination the encoder does not serve (see derive_encoder_switches).
    bool jpeg_combination_ignored = false;
    // The record asked for a cell size the encoder cannot serve (see derive_encoder_switches).
    bool cell_size_ignored = false;
    uint32_t cell_size = kDefaultCellSize;
    uint32_t max_packet = kDefaultMaxPacket;
    uint32_t cache_size = kDefaultCacheSize;
    uint32_t ready_ring_entries = 16;
    uint32_t pending_copy_cells = 512;
    uint32_t copy_hold_off_ms = 50;

    bool operator==(const EncoderSwitches&) const = default;
};

// Bits 12 and 14 serve only together with bit 7 and only bit 12 produces JPEG
// cells; the other combinations would drop cells, so they count as clear and
// the cells take the YUV or raw rule instead. A cell size that is not a
// multiple of 8 or is above the encoder's cell buffers counts as 0 (8 pixels).
EncoderSwitches derive_encoder_switches(const EncoderCaps& caps);
