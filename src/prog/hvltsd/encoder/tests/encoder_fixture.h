// A screen encoder over a frame buffer and cell state map on the heap, a
// clock the test moves, and the reference decoder reading every packet, so
// that a test acts as the display driver and the video relay would and then
// compares what the device would show.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "cellstream/cell_decoder.h"
#include "cellstream/encoder_caps.h"
#include "jpeg/jpeg_cell_buffer.h"
#include "screen_encoder.h"

struct CapsSpec {
    uint32_t feature_word = kFeature24Bit;
    uint32_t max_packet = 0;
    uint16_t cell_size = 0;
    bool short_forms = true;
    bool cursor_positions = true;
    bool magic = true;  // false: a device that sends no capabilities
};

inline std::array<uint8_t, kEncoderCapsSize> caps_bytes(const CapsSpec& spec) {
    EncoderCaps caps{};
    caps.magic = spec.magic ? kEncoderCapsMagic : 0;
    caps.feature_word = spec.feature_word;
    caps.max_packet = spec.max_packet;
    caps.cell_size = spec.cell_size;
    caps.extension_word = spec.short_forms ? kExtensionShortForms : 0;
    caps.cursor_word = spec.cursor_positions ? kCursorWordPositions : 0;
    std::array<uint8_t, kEncoderCapsSize> bytes{};
    caps.ToBytes(bytes);
    return bytes;
}

// The largest screen of the tests with its whole-cell slack: 1920 x 1080 at 24 bits.
inline constexpr size_t kTestFrameBufferBytes = 1920 * 3 * (1088 + 1);
inline constexpr size_t kTestCellMapBytes = 61440;

class EncoderFixture {
public:
    explicit EncoderFixture(const CapsSpec& spec, size_t frame_buffer_bytes = kTestFrameBufferBytes)
        : frame_buffer_(frame_buffer_bytes), cell_map_(kTestCellMapBytes), encoder_([this] { return now_; }) {
        encoder_.Reset(cell_map_.data(), frame_buffer_.data(), cell_map_.size(), frame_buffer_.size());
        auto caps = caps_bytes(spec);
        encoder_.Init(caps);
        decoder_.emplace(encoder_.Switches());
        now_ += 1000;  // past the copy hold-off
    }

    ScreenEncoder& Encoder() { return encoder_; }
    CellDecoder& Decoder() { return *decoder_; }
    std::vector<uint8_t>& FrameBuffer() { return frame_buffer_; }
    std::vector<uint8_t>& CellMap() { return cell_map_; }
    // Sets the clock to `ms` after the encoder's Reset.
    void SinceReset(uint32_t ms) { now_ = kResetTime + ms; }
    uint32_t MaxPacket() const { return encoder_.Switches().max_packet; }

    void SetMode(uint32_t width, uint32_t height, uint32_t bits) {
        width_ = width;
        height_ = height;
        bpp_ = bits / 8;
        pitch_ = (size_t(width) * bpp_ + 3) & ~size_t{3};
        encoder_.SetMode(width, height, bits);
    }
    size_t Pitch() const { return pitch_; }
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    uint32_t BytesPerPixel() const { return bpp_; }
    uint8_t* Pixel(uint32_t x, uint32_t y) { return frame_buffer_.data() + size_t(y) * pitch_ + size_t(x) * bpp_; }
    void Put(uint32_t x, uint32_t y, uint32_t value) { std::memcpy(Pixel(x, y), &value, bpp_); }
    void Fill(const EncoderRect& r, uint32_t value) {
        for (int32_t y = r.y0; y < r.y1; ++y)
            for (int32_t x = r.x0; x < r.x1; ++x) Put(uint32_t(x), uint32_t(y), value);
    }
    // Pixels of many colours, the same for the same seed.
    void FillNoise(const EncoderRect& r, unsigned seed) {
        std::mt19937 random(seed);
        for (int32_t y = r.y0; y < r.y1; ++y)
            for (int32_t x = r.x0; x < r.x1; ++x) Put(uint32_t(x), uint32_t(y), uint32_t(random()));
    }
    // What the display driver does: pixels first, then the marks.
    void Draw(const EncoderRect& r, uint32_t value) {
        Fill(r, value);
        encoder_.AddDirtyRect(r);
    }

    // One packet, checked against the packet size and decoded; its bytes.
    std::vector<uint8_t> NextPacket() {
        std::vector<uint8_t> out(MaxPacket());
        const int length = encoder_.BuildPacket(out);
        EXPECT_GE(length, 0);
        EXPECT_LE(size_t(length), MaxPacket());
        out.resize(size_t(std::max(length, 0)));
        if (!out.empty()) {
            const CellDecodeResult r = decoder_->DecodeMessage(out);
            EXPECT_TRUE(r.ok) << r.text << " at offset " << r.offset;
        }
        return out;
    }
    // The JPEG cells block a link sends after each packet, checked and
    // decoded; its bytes, none when the encoder gathered no JPEG cells.
    std::vector<uint8_t> NextJpegBlock() {
        std::vector<uint8_t> out(kJpegCellsBodyMax + 8);
        const int length = encoder_.BuildJpegCellsBlock(out);
        EXPECT_GE(length, 0);
        out.resize(size_t(std::max(length, 0)));
        if (!out.empty()) {
            ++jpeg_blocks_;
            const CellDecodeResult r = decoder_->DecodeMessage(out);
            EXPECT_TRUE(r.ok) << r.text << " in a JPEG cells block";
        }
        return out;
    }
    size_t JpegBlocks() const { return jpeg_blocks_; }
    // BuildPacket, each followed by the JPEG cells block as the link sends
    // it, until neither has anything more; the number of packets.
    size_t Drain() {
        size_t packets = 0;
        for (;;) {
            const bool packet = !NextPacket().empty();
            const bool block = !NextJpegBlock().empty();
            if (!packet && !block) break;
            ++packets;
            if (packets > 200000 || ::testing::Test::HasFailure()) {
                ADD_FAILURE() << "drain does not end";
                break;
            }
        }
        return packets;
    }
    // True when the decoder shows the visible screen exactly.
    ::testing::AssertionResult DecodedEqualsScreen() const {
        const DecodedFrame& f = decoder_->Frame();
        if (f.width != width_ || f.height != height_ || f.bytes_per_pixel != bpp_)
            return ::testing::AssertionFailure()
                   << "decoder has mode " << f.width << "x" << f.height << "x" << f.bits_per_pixel;
        const size_t row_bytes = size_t(width_) * bpp_;
        for (uint32_t y = 0; y < height_; ++y)
            if (std::memcmp(f.pixels.data() + y * f.pitch, frame_buffer_.data() + y * pitch_, row_bytes) != 0) {
                size_t x = 0;
                while (f.pixels[y * f.pitch + x] == frame_buffer_[y * pitch_ + x]) ++x;
                return ::testing::AssertionFailure() << "first difference at pixel (" << x / bpp_ << ", " << y << ")";
            }
        return ::testing::AssertionSuccess();
    }

    // True when the decoder shows what RGB565 mode promises of a 24-bit
    // screen: each pixel's top 5, 6 and 5 bits, with the low bits averaged
    // over its cell's 2 x 2 block (the cell as the encoder reads it).
    ::testing::AssertionResult DecodedEqualsRgb565Model() const {
        const DecodedFrame& f = decoder_->Frame();
        if (f.width != width_ || f.height != height_ || f.bytes_per_pixel != 3)
            return ::testing::AssertionFailure()
                   << "decoder has mode " << f.width << "x" << f.height << "x" << f.bits_per_pixel;
        static constexpr uint8_t kLowMask[3] = {7, 3, 7};
        for (uint32_t y = 0; y < height_; ++y)
            for (uint32_t x = 0; x < width_; ++x) {
                const uint32_t block_x = x / 8 * 24 + x % 8 / 2 * 6, block_y = y & ~1u;
                for (unsigned b = 0; b < 3; ++b) {
                    unsigned low = 0;
                    for (unsigned q = 0; q < 4; ++q)
                        low += frame_buffer_[(block_y + q / 2) * pitch_ + block_x + q % 2 * 3 + b] & kLowMask[b];
                    const uint8_t sent = frame_buffer_[y * pitch_ + x * 3 + b];
                    const uint8_t expected = uint8_t((sent & ~kLowMask[b]) | (low >> 2));
                    if (f.Pixel(x, y)[b] != expected)
                        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") byte " << b << " is "
                                                             << int(f.Pixel(x, y)[b]) << ", model " << int(expected);
                }
            }
        return ::testing::AssertionSuccess();
    }
    // PSNR of the decoded visible screen against the frame buffer.
    double DecodedPsnr() const {
        const DecodedFrame& f = decoder_->Frame();
        double squares = 0;
        const size_t row_bytes = size_t(width_) * bpp_;
        for (uint32_t y = 0; y < height_; ++y)
            for (size_t i = 0; i < row_bytes; ++i) {
                const double d = double(f.pixels[y * f.pitch + i]) - double(frame_buffer_[y * pitch_ + i]);
                squares += d * d;
            }
        if (squares == 0) return 99.0;
        return 10.0 * std::log10(255.0 * 255.0 * double(row_bytes) * height_ / squares);
    }

private:
    std::vector<uint8_t> frame_buffer_;
    std::vector<uint8_t> cell_map_;
    static constexpr uint32_t kResetTime = 5000;
    uint32_t now_ = kResetTime;
    ScreenEncoder encoder_;
    std::optional<CellDecoder> decoder_;
    uint32_t width_ = 0, height_ = 0, bpp_ = 1;
    size_t jpeg_blocks_ = 0;
    size_t pitch_ = 0;
};
