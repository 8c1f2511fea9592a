/*
 * Draws text, gradients, photo-like noise, menus and a whole desktop into a BenchFrame, using
 * seeds and hashes in place of image files or random state, so a seed gives the same picture
 * again. Painters work with 0xRRGGBB colours, and Put converts them to the frame's pixel format
 * and drops what falls outside. paint_desktop layers the other painters, and text in every style
 * draws its shapes from one generated font.
 */
#include "synthetic_frames.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

// Scrambles a number so that neighbouring inputs give unrelated outputs. Each step can be undone,
// so different inputs give different results; 0 stays 0.
uint32_t hash32(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352dU;
    v ^= v >> 15;
    v *= 0x846ca68bU;
    v ^= v >> 16;
    return v;
}

// Keeps the low 8 bits of each channel, so larger values wrap: 300 becomes 44. The radial gradient
// depends on this for its rings.
uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return (r & 255) << 16 | (g & 255) << 8 | (b & 255); }

// Blends per channel from `a` at level 0 to `b` at level == levels. From 0xFD to 0x20 at 1 of 5
// gives (253 * 4 + 32) / 5 = 208.
uint32_t mix(uint32_t a, uint32_t b, uint32_t level, uint32_t levels) {
    auto channel = [&](int shift) {
        const uint32_t ca = a >> shift & 255, cb = b >> shift & 255;
        return (ca * (levels - level) + cb * level) / levels;
    };
    return rgb(channel(16), channel(8), channel(0));
}

// The seeded font: 96 glyphs of 16 rows, ink only in columns 1-6 and rows 3-13.
const std::array<std::array<uint8_t, 16>, 96>& font() {
    static const auto glyphs = [] {
        std::array<std::array<uint8_t, 16>, 96> g{};
        // Starts at 1 so glyph 0 stays blank and serves as the space. Bit 7 is the leftmost
        // column, and the mask 0x7E clears both outer columns.
        for (uint32_t c = 1; c < 96; ++c)
            for (uint32_t row = 3; row < 14; ++row) g[c][row] = uint8_t(hash32(c * 131 + row) & 0x7E);
        return g;
    }();
    return glyphs;
}

// Gives smooth noise from 0 to 1 by blending hashed values at the four surrounding whole-number
// points. Neighbouring squares share their corner values, so there are no jumps between them.
double value_noise(double x, double y, uint32_t seed) {
    const int xi = int(std::floor(x)), yi = int(std::floor(y));
    const double fx = x - xi, fy = y - yi;
    auto corner = [&](int cx, int cy) {
        return double(hash32(uint32_t(cx) * 73856093U ^ uint32_t(cy) * 19349663U ^ seed) & 0xFFFF) / 65535.0;
    };
    // Smoothstep weights flatten the slope at the grid points and hide the grid: 0.25 becomes
    // 0.15625.
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double top = corner(xi, yi) + (corner(xi + 1, yi) - corner(xi, yi)) * sx;
    const double bottom = corner(xi, yi + 1) + (corner(xi + 1, yi + 1) - corner(xi, yi + 1)) * sx;
    return top + (bottom - top) * sy;
}

}  // namespace

// Rows are padded to a multiple of 4 bytes: 1366 pixels of 3 bytes take 4100 instead of 4098. The
// buffer has its height rounded up to 8 plus 8 spare rows, so 1080 rows become 1088. `pixels` is
// sized from `pitch`, so the class must declare `pitch` first.
BenchFrame::BenchFrame(uint32_t w, uint32_t h, uint32_t bits)
    : width(w),
      height(h),
      bytes_per_pixel(bits / 8),
      pitch((size_t(w) * (bits / 8) + 3) & ~size_t{3}),
      pixels(pitch * ((h + 7) / 8 * 8 + 8)) {}

void BenchFrame::Put(uint32_t x, uint32_t y, uint32_t c) {
    // Negative coordinates cast to unsigned become huge and are rejected here too.
    if (x >= width || y >= height) return;  // layouts made for large screens clip on small ones
    uint8_t* p = At(x, y);
    if (bytes_per_pixel == 3) {
        p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16);
    } else {
        // Packs 5, 6 and 5 bits by dropping the low bits of each channel: 0x3366CC becomes 0x3339.
        const uint16_t v = uint16_t((c >> 8 & 0xF800) | (c >> 5 & 0x07E0) | (c >> 3 & 0x001F));
        std::memcpy(p, &v, 2);
    }
}

// Goes through Put, so parts outside the frame are dropped and an inverted rectangle draws
// nothing.
void BenchFrame::Fill(const EncoderRect& r, uint32_t c) {
    for (int32_t y = r.y0; y < r.y1; ++y)
        for (int32_t x = r.x0; x < r.x1; ++x) Put(uint32_t(x), uint32_t(y), c);
}

// Unlike Fill this does not clip. The rectangle must lie inside both frames, which need equal
// pitch and depth because one offset serves both, and x1 must not be below x0 or the byte count
// wraps.
void BenchFrame::CopyFrom(const BenchFrame& from, const EncoderRect& r) {
    const size_t bytes = size_t(r.x1 - r.x0) * bytes_per_pixel;
    for (int32_t y = r.y0; y < r.y1; ++y) {
        const size_t at = size_t(y) * pitch + size_t(r.x0) * bytes_per_pixel;
        std::memcpy(pixels.data() + at, from.pixels.data() + at, bytes);
    }
}

// Writes background pixels as well as ink, so a new glyph fully replaces the old one.
void paint_glyph(BenchFrame& f, uint32_t x, uint32_t y, uint32_t glyph, uint32_t fg, uint32_t bg) {
    const auto& g = font()[glyph % 96];
    for (uint32_t row = 0; row < 16 && y + row < f.height; ++row)
        for (uint32_t col = 0; col < 8 && x + col < f.width; ++col)
            f.Put(x + col, y + row, (g[row] >> (7 - col) & 1) ? fg : bg);
}

void paint_text(BenchFrame& f, const EncoderRect& r, TextStyle style, uint32_t seed, uint32_t line_offset) {
    static constexpr uint32_t kBackground = 0xFDFDF6, kInk = 0x202020;
    static constexpr uint32_t kSyntax[] = {0x202020, 0x0000C0, 0xA02020, 0x208020, 0x806000, 0x8020A0};
    f.Fill(r, kBackground);
    for (int32_t y = r.y0; y + 16 <= r.y1; y += 16) {
        // The contents depend on this number and not on y, so raising line_offset by 1 moves the
        // text up exactly 16 rows. The scroll scenarios are built on that.
        const uint32_t line = uint32_t(y - r.y0) / 16 + line_offset;
        // A line is at least one column short of the full width. If a line fits in height, the
        // rectangle must be 8 or more pixels wide, or the modulus would be zero.
        const uint32_t length = hash32(line * 7919 + seed) % uint32_t((r.x1 - r.x0) / 8);
        for (uint32_t k = 0; k < length; ++k) {
            const uint32_t h = hash32(line * 104729 + k * 31 + seed);
            const uint32_t glyph = h % 6 == 0 ? 0 : h % 95 + 1;  // spaces between words
            const uint32_t x = uint32_t(r.x0) + k * 8;
            uint32_t ink = kInk;
            // Runs of six characters share a colour, much like highlighted words.
            if (style == TextStyle::kSyntax) ink = kSyntax[hash32(line * 13 + k / 6 + seed) % 6];
            if (style != TextStyle::kAntiAliased) {
                paint_glyph(f, x, uint32_t(y), glyph, ink, kBackground);
                continue;
            }
            // Grey edges: each ink pixel's horizontal neighbours get 1 to 4 of 5 levels.
            const auto& g = font()[glyph % 96];
            for (uint32_t row = 0; row < 16; ++row)
                for (uint32_t col = 0; col < 8; ++col) {
                    const bool on = g[row] >> (7 - col) & 1;
                    // Bits 8 - col and 6 - col are the pixels to the left and right; the column
                    // checks stop it from looking past the glyph.
                    const bool near = (col > 0 && (g[row] >> (8 - col) & 1)) || (col < 7 && (g[row] >> (6 - col) & 1));
                    const uint32_t level = on ? 5 : near ? 1 + (h >> (row % 8) & 3) : 0;
                    f.Put(x + col, uint32_t(y) + row, mix(kBackground, kInk, level, 5));
                }
        }
    }
}

void paint_gradients(BenchFrame& f, const EncoderRect& r, uint32_t phase) {
    const uint32_t w = uint32_t(r.x1 - r.x0), h = uint32_t(r.y1 - r.y0);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // Splits the height into four bands, 0 to 3. An empty rectangle never gets here, so
            // there is no division by zero.
            const uint32_t band = (y * 4 / h);
            uint32_t c;
            if (band == 0) {
                c = rgb((x + phase) * 255 / w, 40, 200 - (x + phase) * 160 / w);  // horizontal
            } else if (band == 1) {
                c = rgb(30, (y + phase) * 255 / h, 90);  // vertical
            } else if (band == 2) {
                // The centre is at 0.625 of the height, the middle of the third band.
                const double dx = double(x) - w / 2.0, dy = double(y) - h * 0.625;
                const uint32_t d = uint32_t(std::sqrt(dx * dx + dy * dy)) + phase;
                c = rgb(d, d / 2, 255 - d % 256);  // radial
            } else {
                c = (y % 24) < 20 ? rgb(20 + (x + phase) * 180 / w, 60 + (x + phase) * 100 / w, 160)
                                  : 0xE0E0E0;  // title bars
            }
            f.Put(uint32_t(r.x0) + x, uint32_t(r.y0) + y, c);
        }
}

void paint_photo(BenchFrame& f, const EncoderRect& r, uint32_t seed) {
    for (int32_t y = r.y0; y < r.y1; ++y)
        for (int32_t x = r.x0; x < r.x1; ++x) {
            double v = 0, amplitude = 0.5, scale = 1.0 / 128;
            // Four layers with grid spacings of 128, 64, 32 and 16 pixels, each half as strong as
            // the last. The weights sum to 0.9375, so `t` stays at or below 240 and no channel
            // wraps.
            for (int octave = 0; octave < 4; ++octave, amplitude /= 2, scale *= 2)
                v += amplitude * value_noise(x * scale, y * scale, seed + uint32_t(octave));
            const uint32_t t = uint32_t(std::clamp(v, 0.0, 0.999) * 256);
            f.Put(uint32_t(x), uint32_t(y), rgb(t, t * 3 / 4 + 40, 255 - t / 2));
        }
}

void paint_noise(BenchFrame& f, const EncoderRect& r, uint32_t seed) {
    for (int32_t y = r.y0; y < r.y1; ++y)
        for (int32_t x = r.x0; x < r.x1; ++x)
            f.Put(uint32_t(x), uint32_t(y), hash32(uint32_t(y) * 65599 + uint32_t(x) + seed));
}

void paint_menu(BenchFrame& f, const EncoderRect& r, uint32_t seed) {
    f.Fill(r, 0xF0F0F0);
    // Rows are 20 pixels apart for 16-pixel glyphs, and a row is drawn only if it fits whole.
    for (int32_t y = r.y0 + 4; y + 20 <= r.y1; y += 20)
        for (uint32_t k = 0; k < 12 && r.x0 + 8 + int32_t(k) * 8 + 8 <= r.x1; ++k)
            paint_glyph(f, uint32_t(r.x0) + 8 + k * 8, uint32_t(y), hash32(uint32_t(y) + k + seed) % 95 + 1, 0x101010,
                        0xF0F0F0);
}

void paint_desktop(BenchFrame& f, uint32_t seed) {
    const int32_t w = int32_t(f.width), h = int32_t(f.height);
    paint_photo(f, {0, 0, w, h}, seed);
    const EncoderRect windows[] = {{w / 16, h / 12, w / 2, h * 2 / 3},
                                   {w * 3 / 8, h / 4, w * 15 / 16, h * 7 / 8},
                                   {w / 8, h / 2, w / 2 + w / 16, h * 15 / 16}};
    uint32_t k = 0;
    // Later windows cover earlier ones where they overlap, so the order is part of the picture.
    for (const EncoderRect& win : windows) {
        paint_gradients(f, {win.x0, win.y0, win.x1, win.y0 + 24}, seed + k);  // title bar
        f.Fill({win.x0, win.y0 + 24, win.x1, win.y0 + 48}, 0xDCDCDC);         // toolbar
        // Toolbar icons of 16x16 pixels, 20 apart. Each is split into 4x4 blocks, and about a
        // quarter of the blocks keep the toolbar's colour, which gives the icon a shape.
        for (int32_t x = win.x0 + 4; x + 16 <= win.x1; x += 20) {
            const uint32_t base = hash32(uint32_t(x) + seed + k);
            for (int32_t y = 0; y < 16; ++y)
                for (int32_t i = 0; i < 16; ++i)
                    f.Put(uint32_t(x + i), uint32_t(win.y0 + 28 + y),
                          (hash32(base + uint32_t(y / 4 * 4 + i / 4)) & 3) == 0 ? 0xDCDCDC
                                                                                : base >> ((y + i) % 4 * 6) | 0x202020);
        }
        paint_text(f, {win.x0, win.y0 + 48, win.x1, win.y1}, k == 1 ? TextStyle::kSyntax : TextStyle::kPlain, seed + k);
        ++k;
    }
    // Drawn last so the menu lies on top of the windows. Its width of 200 may exceed a small
    // screen, where Put drops the excess.
    paint_menu(f, {w / 16, 0, w / 16 + 200, std::min(h, 300)}, seed);
}
