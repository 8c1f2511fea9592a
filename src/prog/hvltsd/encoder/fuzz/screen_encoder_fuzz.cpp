// Random segment contents for the screen encoder: modes, marks written
// straight into the state map, pixels, rectangles and copies as a hostile
// display driver could report them. Every packet must fit the device's packet
// size and be accepted by the reference decoder.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "cellstream/cell_decoder.h"
#include "cellstream/encoder_caps.h"
#include "jpeg/jpeg_cell_buffer.h"
#include "screen_encoder.h"

namespace {

// Hands out the fuzzer's bytes front to back. Past the end U8 yields 0, so an operation cut short
// still gets complete values, and the main loop stops at its next More().
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool More() const { return at_ < size_; }
    uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t U16() { return uint16_t(U8() | U8() << 8); }
    uint32_t U32() { return uint32_t(U16() | uint32_t(U16()) << 16); }
    int32_t I32() { return int32_t(U32()); }
    // Mostly small coordinates, sometimes any value.
    int32_t Coordinate() { return (U8() & 7) == 0 ? I32() : int32_t(U16() % 1100) - 20; }

private:
    // Borrowed from the fuzzer for the length of one run.
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// The largest listed mode, 640 x 480 at 24 bits, takes 921600 bytes without row padding and fits
// in these 1048576.
constexpr size_t kFrameBufferBytes = 1 << 20;
constexpr size_t kCellMapBytes = 61440;
// Width, height and bits per pixel. Sizes such as 97 x 33 and 1366 x 500 are not multiples of 8,
// so 8 x 8 cells are cut at the right and bottom edges.
constexpr std::array<std::array<uint32_t, 3>, 6> kModes{
    {{640, 480, 8}, {640, 480, 16}, {640, 480, 24}, {300, 200, 24}, {1366, 500, 8}, {97, 33, 16}}};

// The trap ends the process abnormally, which is how the fuzzer notices a failure and keeps the
// input.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    __builtin_trap();
}

// One decoder sees the messages of a run in the order they were built, so state it carries from
// one to the next is tested too.
void decode_and_check(CellDecoder& decoder, std::span<const uint8_t> message) {
    const CellDecodeResult r = decoder.DecodeMessage(message);
    if (!r.ok) {
        std::fprintf(stderr, "decoder refused: %s\n", r.text.c_str());
        fail("encoder wrote a stream the decoder refuses");
    }
}

// Each packet is followed by the JPEG cells block, as the link sends them.
void build_and_check(ScreenEncoder& encoder, CellDecoder& decoder, std::vector<uint8_t>& out, int packets) {
    static std::vector<uint8_t> block(kJpegCellsBodyMax + 8);
    for (int i = 0; i < packets; ++i) {
        const int length = encoder.BuildPacket(out);
        if (length < 0 || size_t(length) > encoder.Switches().max_packet) fail("packet beyond the max packet");
        if (length > 0) decode_and_check(decoder, std::span(out).first(size_t(length)));
        const int block_length = encoder.BuildJpegCellsBlock(block);
        if (block_length < 0 || size_t(block_length) > block.size()) fail("JPEG cells block beyond its buffer");
        if (block_length > 0) decode_and_check(decoder, std::span(block).first(size_t(block_length)));
        // Both must be empty to stop early: a packet can be empty while collected JPEG cells still
        // wait for their block.
        if (length == 0 && block_length == 0) return;
    }
}

}  // namespace

// One run: the first bytes become the encoder's capabilities, then each operation is picked by one
// byte and takes its arguments from those that follow. When the input is used up, whatever is
// pending is built and checked.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<uint8_t> frame_buffer(kFrameBufferBytes);
    static std::vector<uint8_t> cell_map(kCellMapBytes);
    FuzzInput in(data, size);

    // The encoder reads its time through the lambda, and operation 8 alone advances it, so timing
    // depends on the input and not on the real clock.
    uint32_t now = 0;
    ScreenEncoder encoder([&now] { return now; });
    encoder.Reset(cell_map.data(), frame_buffer.data(), cell_map.size(), frame_buffer.size());
    EncoderCaps caps{};
    caps.magic = (in.U8() & 1) ? kEncoderCapsMagic : 0;
    caps.feature_word = in.U32();
    caps.extension_word = in.U32();
    caps.cursor_word = in.U32();
    caps.cell_size = uint16_t(in.U8() & 0x3F);
    caps.max_packet = in.U16();
    std::array<uint8_t, kEncoderCapsSize> caps_bytes{};
    caps.ToBytes(caps_bytes);
    encoder.Init(caps_bytes);
    // Created after Init, because the decoder and the packet buffer both take their settings from
    // the encoder's switches.
    CellDecoder decoder(encoder.Switches());
    std::vector<uint8_t> out(encoder.Switches().max_packet);

    while (in.More()) {
        switch (in.U8() % 9) {
        case 0: {
            const uint8_t pick = in.U8();
            // Values 0 to 5 pick a listed mode; the other 250 lead to a raw width, height and
            // depth, mostly nonsense ones.
            if (pick < kModes.size())
                encoder.SetMode(kModes[pick][0], kModes[pick][1], kModes[pick][2]);
            else
                encoder.SetMode(in.U16(), in.U16(), in.U8());
            break;
        }
        // Braces evaluate left to right, so the four coordinates leave the input in a fixed order.
        case 1: encoder.AddDirtyRect({in.Coordinate(), in.Coordinate(), in.Coordinate(), in.Coordinate()}); break;
        case 2: {
            const EncoderRect d{in.Coordinate(), in.Coordinate(), in.Coordinate(), in.Coordinate()};
            const int32_t sx = in.Coordinate(), sy = in.Coordinate();
            // A refused copy is reported as a changed rectangle instead, so the target area is not
            // forgotten.
            if (!encoder.CopyRect(d, sx, sy)) encoder.AddDirtyRect(d);
            break;
        }
        case 3: {
            // Marks written behind the encoder's back, as the driver does.
            const size_t at = in.U16() % cell_map.size();
            // Clipped so that the fill ends with the map; at is below the map size, which leaves
            // at least one byte.
            const size_t count = std::min<size_t>(in.U8(), cell_map.size() - at);
            std::fill_n(cell_map.begin() + long(at), count, in.U8());
            break;
        }
        case 4: {
            const size_t at = in.U32() % frame_buffer.size();
            const size_t count = std::min<size_t>(in.U16(), frame_buffer.size() - at);
            std::fill_n(frame_buffer.begin() + long(at), count, in.U8());
            break;
        }
        case 5: build_and_check(encoder, decoder, out, 1 + in.U8() % 8); break;
        case 6: {
            std::array<uint8_t, 256> masks{};
            masks.fill(in.U8());
            encoder.SetCursorShape(in.I32(), in.I32(),
                                   (in.U8() & 1) ? std::span<const uint8_t>(masks) : std::span<const uint8_t>());
            encoder.MoveCursor(in.I32(), in.I32(), in.U8() & 1);
            break;
        }
        case 7: {
            // Holds 0 to 19 copies of one value. The first argument reaches 299, beyond the 256
            // colours of an 8-bit palette.
            std::vector<uint32_t> entries(in.U8() % 20, in.U32());
            encoder.SetPalette(in.U16() % 300, entries);
            break;
        }
        case 8: now += in.U16(); break;
        }
    }
    // Drains what is left. The count is a bound that keeps an encoder with endless output from
    // hanging the run; normally the loop returns at the first empty round.
    build_and_check(encoder, decoder, out, 20000);
    encoder.Release();
    return 0;
}
