// Deterministic synthetic screens for the encoder benchmark: the same seed
// paints the same pixels, so runs and anchors see identical input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "screen_encoder_api.h"

struct BenchFrame {
    uint32_t width = 0, height = 0, bytes_per_pixel = 3;
    size_t pitch = 0;
    std::vector<uint8_t> pixels;

    BenchFrame() = default;
    // Whole 8-pixel cells of slack below the screen, as the frame buffer has.
    BenchFrame(uint32_t w, uint32_t h, uint32_t bits);
    uint8_t* At(uint32_t x, uint32_t y) { return pixels.data() + size_t(y) * pitch + size_t(x) * bytes_per_pixel; }
    const uint8_t* At(uint32_t x, uint32_t y) const {
        return pixels.data() + size_t(y) * pitch + size_t(x) * bytes_per_pixel;
    }
    // 0xRRGGBB, stored as 24-bit BGR or RGB565; nothing off the screen.
    void Put(uint32_t x, uint32_t y, uint32_t rgb);
    void Fill(const EncoderRect& r, uint32_t rgb);
    // Copies the pixels of `r` from `from` (same mode).
    void CopyFrom(const BenchFrame& from, const EncoderRect& r);
};

enum class TextStyle { kPlain, kAntiAliased, kSyntax };

// Glyph rows of a seeded 8x16 bitmap font inside `r`; `line_offset` shifts
// the text by whole lines, as scrolling does.
void paint_text(BenchFrame& f, const EncoderRect& r, TextStyle style, uint32_t seed, uint32_t line_offset = 0);
// One glyph cell (8x16) at (x, y) in the plain style.
void paint_glyph(BenchFrame& f, uint32_t x, uint32_t y, uint32_t glyph, uint32_t fg, uint32_t bg);
// Horizontal, vertical and radial bands and title bars; `phase` moves them.
void paint_gradients(BenchFrame& f, const EncoderRect& r, uint32_t phase);
// Multi-octave value noise through a colour ramp.
void paint_photo(BenchFrame& f, const EncoderRect& r, uint32_t seed);
// Uniform random pixels: the worst case of every coder.
void paint_noise(BenchFrame& f, const EncoderRect& r, uint32_t seed);
// A photo wallpaper, three windows (title bar, text body, icon toolbar) and a menu.
void paint_desktop(BenchFrame& f, uint32_t seed);
// A pop-up menu of `r`'s size.
void paint_menu(BenchFrame& f, const EncoderRect& r, uint32_t seed);
