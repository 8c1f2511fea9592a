/*
 * Checks how a client's capability record turns into encoder switches. Most tests place raw fields
 * in a descriptor, read the record out of it and derive the switches, sometimes clearing feature
 * bits in between, which has to happen before the derivation to have an effect. The rest cover the
 * round trip of the record through bytes and the refusal of a descriptor that is too short.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "cellstream/byte_cursor.h"
#include "cellstream/encoder_caps.h"

namespace {

// A whole client descriptor; fields are put at their descriptor offsets by
// hand, so the record's layout is checked against the offsets, not against itself.
struct Descriptor {
    std::array<uint8_t, 1280> bytes{};

    // Stores the lowest byte first whatever the host's own byte order is.
    void Put32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
    }
    void Put16(size_t at, uint16_t v) {
        bytes[at] = uint8_t(v);
        bytes[at + 1] = uint8_t(v >> 8);
    }
    Descriptor& Caps(uint32_t magic, uint32_t extension, uint32_t cursor, uint16_t cell_size, uint32_t cache,
                     uint32_t max_packet, uint32_t feature) {
        // The record begins with the magic at 484, so the feature word at 1100 is byte 616 of the
        // record, the offset that the round trip test uses.
        Put32(484, magic);
        Put32(532, extension);
        Put32(964, cursor);
        Put16(1086, cell_size);
        Put32(1092, cache);
        Put32(1096, max_packet);
        Put32(1100, feature);
        return *this;
    }
    // Takes the whole path from raw bytes to switches, so a wrong field offset shows up as a wrong
    // switch.
    EncoderSwitches Switches() const { return derive_encoder_switches(EncoderCaps::FromDescriptor(bytes)); }
};

// The switches expected when the record lacks the magic.
EncoderSwitches defaults() { return EncoderSwitches{}; }

struct CapsCase {
    const char* name;
    uint32_t magic, extension, cursor;
    uint16_t cell_size;
    uint32_t cache, max_packet, feature;
    EncoderSwitches expected;
};

// Takes the switches by value, so the caller's copy stays as it was; change is a plain function
// pointer, so the lambdas passed in cannot capture anything.
EncoderSwitches with(EncoderSwitches s, void (*change)(EncoderSwitches&)) {
    change(s);
    return s;
}

// Switches of a record with the magic and the given feature word, all else 0.
EncoderSwitches present(uint32_t feature, void (*change)(EncoderSwitches&)) {
    EncoderSwitches s;
    s.caps_present = true;
    s.feature_word = feature;
    change(s);
    return s;
}

TEST(EncoderCapsTest, SwitchesFollowTheCapabilityTable) {
    // The cell size cases surround the accepted range: 40 needs 4800 bytes even at three bytes a
    // pixel and is over the 4096 limit, 32 is kept, 4 is below one map cell and 12 is not a
    // multiple of 8. A refused size leaves 8 in force and sets cell_size_ignored.
    const CapsCase cases[] = {
        {"no magic: every capability off, RGB565, 8-pixel cells, 1400-byte packets", 0x12345678, 0x40000000, 8, 16, 0,
         9000, 0xFFFF, defaults()},
        {"no magic still reads the cache size", 0, 0, 0, 0, 0x800000, 0, 0,
         with(defaults(), [](EncoderSwitches& s) { s.cache_size = 0x800000; })},
        {"magic with zero fields gives the defaults", kEncoderCapsMagic, 0, 0, 0, 0, 0, 0,
         present(0, [](EncoderSwitches&) {})},
        {"the device client's record", kEncoderCapsMagic, 0x40000000, 0, 0, 0x800000, 0x10000, 0x1001F,
         present(0x1001F,
                 [](EncoderSwitches& s) {
                     s.palette16 = s.sorted_palettes = s.pack_3bit = s.pacing = s.short_forms = true;
                     s.rgb565_mode = false;
                     s.cache_size = 0x800000;
                     s.max_packet = 0x10000;
                     // The larger ring, the copy limit and the 20 ms hold-off are expected only in
                     // this case, which sets bits 1 and 4 together; the next two cases set one of
                     // them each and keep the defaults.
                     s.ready_ring_entries = 64;
                     s.pending_copy_cells = 2048;
                     s.copy_hold_off_ms = 20;
                 })},
        {"bit 1 alone keeps the small ring and the 50 ms hold-off", kEncoderCapsMagic, 0, 0, 0, 0, 0, 0x2,
         present(0x2, [](EncoderSwitches& s) { s.rgb565_mode = false; })},
        {"bit 4 alone keeps RGB565 and the small ring", kEncoderCapsMagic, 0, 0, 0, 0, 0, 0x10,
         present(0x10, [](EncoderSwitches&) {})},
        {"cursor word bit 3 and a cell size", kEncoderCapsMagic, 0x1000, 0x8, 16, 0, 512, 0,
         present(0,
                 [](EncoderSwitches& s) {
                     // Comes from bit 3 of the cursor word alone; the extension word is set as
                     // well, but the last case shows that its bit 12 has no effect.
                     s.cursor_positions = true;
                     s.cell_size = 16;
                     s.max_packet = 512;
                 })},
        {"a cell of more than 4096 bytes counts as 8 pixels", kEncoderCapsMagic, 0, 0, 40, 0, 0, 0,
         present(0, [](EncoderSwitches& s) { s.cell_size_ignored = true; })},
        {"the largest cell that fits the cell buffers", kEncoderCapsMagic, 0, 0, 32, 0, 0, 0,
         present(0, [](EncoderSwitches& s) { s.cell_size = 32; })},
        {"a cell smaller than the 8-pixel cell map counts as 8 pixels", kEncoderCapsMagic, 0, 0, 4, 0, 0, 0,
         present(0, [](EncoderSwitches& s) { s.cell_size_ignored = true; })},
        {"a cell that is not whole map cells counts as 8 pixels", kEncoderCapsMagic, 0, 0, 12, 0, 0, 0,
         present(0, [](EncoderSwitches& s) { s.cell_size_ignored = true; })},
        {"YUV with PackBits, JPEG cells with padding", kEncoderCapsMagic, 0, 0, 0, 0, 0, 0x9482,
         present(0x9482,
                 [](EncoderSwitches& s) {
                     s.rgb565_mode = false;
                     // 0x9482 is bits 1, 7, 10, 12 and 15. The cases after it remove bit 7 or bit
                     // 12 to show that JPEG cells need both.
                     s.yuv_cells = s.pack_bits_yuv = s.jpeg_cells = s.jpeg_padding = true;
                 })},
        {"bit 12 without bit 7 sends no JPEG cells", kEncoderCapsMagic, 0, 0, 0, 0, 0, 0x1002,
         present(0x1002,
                 [](EncoderSwitches& s) {
                     s.rgb565_mode = false;
                     s.jpeg_combination_ignored = true;
                 })},
        {"bit 14 with bit 7 but without bit 12 falls back to YUV cells", kEncoderCapsMagic, 0, 0, 0, 0, 0, 0x4082,
         present(0x4082,
                 [](EncoderSwitches& s) {
                     s.rgb565_mode = false;
                     // Bit 7 still brings YUV cells by itself, while the unusable JPEG request is
                     // only reported through the ignored flag.
                     s.yuv_cells = s.jpeg_combination_ignored = true;
                 })},
        {"bits 5, 6, 13, 16 and extension bit 12 change nothing in the encoder", kEncoderCapsMagic, 0x1000, 0, 0, 0, 0,
         0x12060, present(0x12060, [](EncoderSwitches&) {})},
    };
    // Each case starts from a zeroed descriptor, and whole structures are compared, so a switch
    // that turns on unexpectedly fails as well as one that is missing.
    for (const CapsCase& c : cases) {
        Descriptor d;
        d.Caps(c.magic, c.extension, c.cursor, c.cell_size, c.cache, c.max_packet, c.feature);
        EXPECT_EQ(d.Switches(), c.expected) << c.name;
    }
}

// The mask 0x7480 is bits 7, 10, 12, 13 and 14 only; bits 8, 9 and 11 lie between them and stay,
// so 0x1FFFF becomes 0x18B7F.
TEST(EncoderCapsTest, EnableOp4OffClearsExactlyBits7To14OfItsMask) {
    struct Case {
        uint32_t feature;
        bool enable_op4;
        uint32_t expected;
    } cases[] = {
        {0x1FFFF, false, 0x1FFFF & ~0x7480u},  // bits 0-6, 8, 9, 11, 15 and 16 stay
        {0x7480, false, 0},
        {0x1FFFF, true, 0x1FFFF},
        {0x1001F, false, 0x1001F},  // the device client's word needs none of them
        {0x8040, false, 0x8040},
    };
    for (const Case& c : cases) {
        Descriptor d;
        d.Caps(kEncoderCapsMagic, 0, 0, 0, 0, 0, c.feature);
        EncoderCaps caps = EncoderCaps::FromDescriptor(d.bytes);
        apply_enable_op4(caps, c.enable_op4);
        EXPECT_EQ(caps.feature_word, c.expected) << std::hex << c.feature << " EnableOp4=" << c.enable_op4;
    }
}

TEST(EncoderCapsTest, MaskedDeviceIsTreatedAsIfItHadNotSetTheBits) {
    Descriptor d;
    // The word is 0x1F4C2 in full; taking out 0x7480 leaves 0x18042, which is bits 1, 6, 15 and
    // 16.
    d.Caps(kEncoderCapsMagic, 0, 0, 0, 0, 0, 0x7482 | 0x8000 | 0x10040);
    EncoderCaps caps = EncoderCaps::FromDescriptor(d.bytes);
    apply_enable_op4(caps, false);
    const EncoderSwitches s = derive_encoder_switches(caps);
    // The ignored flag stays off because bits 12 and 14 went together with bit 7; bit 12 left
    // alone would have raised it.
    EXPECT_FALSE(s.yuv_cells || s.pack_bits_yuv || s.jpeg_cells || s.jpeg_combination_ignored);
    EXPECT_TRUE(s.jpeg_padding);
    EXPECT_EQ(s.feature_word, 0x18042u);
}

TEST(EncoderCapsTest, RecordGoesBackUnchangedWithTheBytesBetweenTheFields) {
    std::array<uint8_t, kEncoderCapsSize> original;
    // A varying pattern in the whole record, so bytes that belong to no named field are compared
    // too.
    for (size_t i = 0; i < original.size(); ++i) original[i] = uint8_t(i * 7 + 3);
    EncoderCaps caps = EncoderCaps::FromBytes(original);
    // Starts as zeros, so bytes that ToBytes left unwritten would differ from the pattern.
    std::array<uint8_t, kEncoderCapsSize> back{};
    caps.ToBytes(back);
    EXPECT_EQ(back, original);

    // Clearing bit 2 in the record (a failed cache reservation) touches only that bit.
    caps.feature_word &= ~kFeatureSortedPalettes;
    caps.ToBytes(back);
    original[616] &= ~0x04;
    EXPECT_EQ(back, original);
}

TEST(EncoderCapsTest, ShortDescriptorIsRefused) {
    // One byte less than the 1280 of a whole descriptor.
    std::array<uint8_t, 1279> short_descriptor{};
    EXPECT_THROW(EncoderCaps::FromDescriptor(short_descriptor), CellStreamError);
}

}  // namespace
