/*
 * Builds the list of benchmark cases as closures: `paint` sets up a first screen, and `step`
 * alters the frame and records in a FrameChange which rectangles it touched. Most pictures come
 * from FramePair objects that the closures hold through shared pointers, so a painting is made
 * once and then copied from. Paint must run first, and steps must then run with consecutive
 * numbers from 0, because a step builds on the picture the one before it left. Rectangles are
 * half-open and in pixels, and the small cases clip theirs so they also fit tiny screens.
 */
#include "bench_scenarios.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>

namespace {

constexpr uint32_t kCell = 8;

using Painter = std::function<void(BenchFrame&, uint32_t seed)>;

// Two paintings of one kind, made when a case first runs: filtered-out cases cost nothing.
class FramePair {
public:
    // Stores the recipe without allocating or painting. The size and depth must match the frame
    // under test, because scenarios copy `pixels` whole or at equal offsets.
    FramePair(uint32_t w, uint32_t h, uint32_t bits, Painter paint)
        : w_(w), h_(h), bits_(bits), paint_(std::move(paint)) {}
    const BenchFrame& A() { return Made().first; }
    const BenchFrame& B() { return Made().second; }

private:
    // Builds both paintings on the first request for either and returns the same ones afterwards.
    // `frames_` is filled once, so references from A() and B() stay valid as long as this object
    // lives. There is no locking, so keep calls on one thread.
    std::pair<BenchFrame, BenchFrame>& Made() {
        if (!frames_) {
            frames_.emplace(BenchFrame(w_, h_, bits_), BenchFrame(w_, h_, bits_));
            // The seeds must differ: switching between A and B is what gives the encoder changed
            // pixels.
            paint_(frames_->first, 1);
            paint_(frames_->second, 2);
        }
        return *frames_;
    }
    uint32_t w_, h_, bits_;
    Painter paint_;
    std::optional<std::pair<BenchFrame, BenchFrame>> frames_;
};

// Shared ownership lets the paint and step closures of a scenario, and copies of them, use one
// pair.
std::shared_ptr<FramePair> make_pair(uint32_t w, uint32_t h, uint32_t bits, const Painter& paint) {
    return std::make_shared<FramePair>(w, h, bits, paint);
}

// Turns a cell position into pixels, cutting the last column and row at the frame's edge. With a
// height of 1084, cell row 135 covers rows 1080 to 1084 instead of running to 1088.
EncoderRect cell_rect(uint32_t cx, uint32_t cy, const BenchFrame& f) {
    return {int32_t(cx * kCell), int32_t(cy * kCell), int32_t(std::min(f.width, (cx + 1) * kCell)),
            int32_t(std::min(f.height, (cy + 1) * kCell))};
}

// The whole screen alternates between two paintings of one kind.
Scenario full_frames(const std::string& name, uint32_t w, uint32_t h, uint32_t bits, const Painter& paint) {
    auto pair = make_pair(w, h, bits, paint);
    return {name + "/full", [pair](BenchFrame& f) { f.pixels = pair->A().pixels; },
            [pair](BenchFrame& f, uint32_t i, FrameChange& change) {
                // Painting left A on screen, so even frames show B and frame 0 already differs.
                // Both vectors have the same size, so the assignment reuses the frame's storage;
                // the encoder was given that address once and would be left with a stale pointer
                // if the buffer moved.
                f.pixels = (i % 2 == 0 ? pair->B() : pair->A()).pixels;
                change.dirty.push_back({0, 0, int32_t(f.width), int32_t(f.height)});
            }};
}

// `ratio` of the cells change each frame, scattered or as one rectangle; 0
// marks the whole screen and changes nothing.
Scenario ratio_sweep(const std::string& name, uint32_t w, uint32_t h, uint32_t bits, const Painter& paint, double ratio,
                     bool scattered) {
    auto pair = make_pair(w, h, bits, paint);
    // Rounded up, so a partial cell at the right or bottom edge counts as a cell.
    const uint32_t columns = (w + kCell - 1) / kCell, rows = (h + kCell - 1) / kCell;
    const size_t total = size_t(columns) * rows;
    // Any nonzero ratio touches at least one cell. On 1920x1080 there are 240 x 135 = 32400 cells,
    // so 0.001 gives 32; on 64x64 it would round 0.064 down to 0 and is raised to 1.
    const size_t count = ratio == 0 ? 0 : std::max<size_t>(1, size_t(std::llround(double(total) * ratio)));
    auto shows_b = std::make_shared<std::vector<bool>>(total, false);
    char label[48];
    // Yields names such as "/scatter0.1%", "/rect50%" and "/marked0%", which the benchmark's
    // filter matches against.
    std::snprintf(label, sizeof label, "/%s%g%%", ratio == 0 ? "marked" : scattered ? "scatter" : "rect", ratio * 100);
    return {name + label, [pair](BenchFrame& f) { f.pixels = pair->A().pixels; },
            [=](BenchFrame& f, uint32_t i, FrameChange& change) {
                if (count == 0) {
                    change.dirty.push_back({0, 0, int32_t(w), int32_t(h)});
                    return;
                }
                std::vector<size_t> cells;
                if (scattered) {
                    std::vector<size_t> all(total);
                    std::iota(all.begin(), all.end(), size_t{0});
                    // Seeding from the frame number gives the same cells for a frame in every
                    // profile, so their figures can be compared.
                    std::mt19937 random(i + 7);
                    // A partial Fisher-Yates shuffle: after `count` swaps the first `count`
                    // entries are distinct random cells. Distinct matters, since a cell picked
                    // twice in a frame would be flipped back. The divisor is at least 1 because
                    // `count` does not exceed `total`.
                    for (size_t k = 0; k < count; ++k) std::swap(all[k], all[k + random() % (total - k)]);
                    cells.assign(all.begin(), all.begin() + ptrdiff_t(count));
                } else {
                    // Chooses a rectangle with about the screen's proportions. For 324 cells on a
                    // 240 x 135 grid, the square root of 324 * 240 / 135 is 24 columns, and the
                    // next line makes that 14 rows: 336 cells, slightly more than asked for.
                    const uint32_t rw =
                        std::min<uint32_t>(columns, uint32_t(std::ceil(std::sqrt(double(count) * columns / rows))));
                    const uint32_t rh = std::min<uint32_t>(rows, uint32_t((count + rw - 1) / rw));
                    // The rectangle drifts 3 columns and 2 rows a frame. The modulus counts the
                    // positions that fit, so it stays on the grid, and at ratio 1 the modulus is 1
                    // and it stays put.
                    const uint32_t x0 = (i * 3) % (columns - rw + 1), y0 = (i * 2) % (rows - rh + 1);
                    for (uint32_t y = y0; y < y0 + rh; ++y)
                        for (uint32_t x = x0; x < x0 + rw; ++x) cells.push_back(size_t(y) * columns + x);
                }
                for (size_t c : cells) {
                    const EncoderRect r = cell_rect(uint32_t(c % columns), uint32_t(c / columns), f);
                    (*shows_b)[c] = !(*shows_b)[c];
                    f.CopyFrom((*shows_b)[c] ? pair->B() : pair->A(), r);
                    change.dirty.push_back(r);
                }
            }};
}

// A rectangle wholly outside the screen collapses to an empty one instead of an inverted one. On
// 64x64 the menu's {16, 8, 216, 308} becomes {16, 8, 64, 64}.
EncoderRect clip(const EncoderRect& r, uint32_t w, uint32_t h) {
    return {std::clamp(r.x0, 0, int32_t(w)), std::clamp(r.y0, 0, int32_t(h)), std::clamp(r.x1, 0, int32_t(w)),
            std::clamp(r.y1, 0, int32_t(h))};
}

}  // namespace

// Returns 48 scenarios: 7 full-frame, 33 ratio sweeps, 6 small changes and 2 scrolls. The
// paintings behind them wait until a case runs, so building the list is cheap.
std::vector<Scenario> make_scenarios(uint32_t w, uint32_t h, uint32_t bits) {
    const EncoderRect screen{0, 0, int32_t(w), int32_t(h)};
    const Painter text = [screen](BenchFrame& f, uint32_t seed) { paint_text(f, screen, TextStyle::kPlain, seed); };
    const Painter text_aa = [screen](BenchFrame& f, uint32_t seed) {
        paint_text(f, screen, TextStyle::kAntiAliased, seed);
    };
    const Painter syntax = [screen](BenchFrame& f, uint32_t seed) { paint_text(f, screen, TextStyle::kSyntax, seed); };
    const Painter gradients = [screen](BenchFrame& f, uint32_t seed) { paint_gradients(f, screen, seed * 17); };
    const Painter photo = [screen](BenchFrame& f, uint32_t seed) { paint_photo(f, screen, seed); };
    const Painter noise = [screen](BenchFrame& f, uint32_t seed) { paint_noise(f, screen, seed); };
    const Painter desktop = [](BenchFrame& f, uint32_t seed) { paint_desktop(f, seed); };

    std::vector<Scenario> all = {
        full_frames("text", w, h, bits, text),          full_frames("text_aa", w, h, bits, text_aa),
        full_frames("text_syntax", w, h, bits, syntax), full_frames("gradients", w, h, bits, gradients),
        full_frames("photo", w, h, bits, photo),        full_frames("noise", w, h, bits, noise),
        full_frames("desktop", w, h, bits, desktop),
    };
    for (const auto& [name, painter] :
         {std::pair{"text", text}, std::pair{"photo", photo}, std::pair{"desktop", desktop}}) {
        // With ratio 0 the `scattered` argument has no effect, so one entry per painting is
        // enough.
        all.push_back(ratio_sweep(name, w, h, bits, painter, 0, true));
        for (double ratio : {0.001, 0.01, 0.1, 0.5, 1.0}) {
            all.push_back(ratio_sweep(name, w, h, bits, painter, ratio, true));
            all.push_back(ratio_sweep(name, w, h, bits, painter, ratio, false));
        }
    }

    // One desktop serves the small and scroll cases. They start from A and restore from it, which
    // is why A must not be drawn on.
    auto base_pair = make_pair(w, h, bits, [](BenchFrame& f, uint32_t seed) { paint_desktop(f, seed); });
    auto from_base = [base_pair](BenchFrame& f) { f.pixels = base_pair->A().pixels; };
    // Rounded down to cell and glyph-line boundaries: on 1920x1080 this gives 960 and 528. The
    // one-cell block then covers exactly one cell, and the cursor two.
    const int32_t cx = int32_t(w / 2 / kCell * kCell), cy = int32_t(h / 2 / 16 * 16);

    // A block that shows `colour` on even frames and the desktop on odd ones.
    auto blink = [=](const char* name, const EncoderRect& block, uint32_t colour) {
        return Scenario{name, from_base, [=](BenchFrame& f, uint32_t i, FrameChange& c) {
                            const EncoderRect r = clip(block, w, h);
                            if (i % 2 == 0)
                                f.Fill(r, colour);
                            else
                                f.CopyFrom(base_pair->A(), r);
                            c.dirty.push_back(r);
                        }};
    };
    all.push_back(blink("small/one_cell", {cx, cy, cx + 8, cy + 8}, 0x3366CC));
    all.push_back(blink("small/cursor_blink", {cx, cy, cx + 8, cy + 16}, 0x000000));
    all.push_back({"small/typing", from_base, [=](BenchFrame& f, uint32_t i, FrameChange& c) {
                       // Advances one glyph a frame from an eighth of the width and wraps before
                       // the right edge. The max() keeps the modulus from being zero or wrapping
                       // on very narrow screens.
                       const uint32_t x = (uint32_t(w / 8) + i * 8) % std::max<uint32_t>(8, w - 8);
                       // Glyph 0 is blank, so the + 1 makes every step draw ink.
                       paint_glyph(f, x, uint32_t(cy) % std::max<uint32_t>(1, h - 16), i % 95 + 1, 0x202020, 0xFDFDF6);
                       c.dirty.push_back(clip({int32_t(x), cy % std::max(1, int32_t(h) - 16), int32_t(x) + 8,
                                               cy % std::max(1, int32_t(h) - 16) + 16},
                                              w, h));
                   }});
    all.push_back({"small/clock", from_base, [=](BenchFrame& f, uint32_t i, FrameChange& c) {
                       const EncoderRect r = clip({int32_t(w) - 72, 0, int32_t(w) - 8, 16}, w, h);
                       // Room for eight glyphs, fewer when clipped: at a width of 64 the rectangle
                       // is 0 to 56 and takes seven. The shift by k % 4 makes some digits change
                       // every frame and others every 2, 4 or 8 frames.
                       for (uint32_t k = 0; k < 8 && r.x0 + int32_t(k) * 8 + 8 <= r.x1; ++k)
                           paint_glyph(f, uint32_t(r.x0) + k * 8, 0, 16 + (i >> (k % 4)) % 10, 0xFFFFFF, 0x203040);
                       c.dirty.push_back(r);
                   }});
    all.push_back({"small/menu", from_base, [=](BenchFrame& f, uint32_t i, FrameChange& c) {
                       const EncoderRect r = clip({cx / 2, cy / 4, cx / 2 + 200, cy / 4 + 300}, w, h);
                       if (i % 2 == 0)
                           paint_menu(f, r, 5);
                       else
                           f.CopyFrom(base_pair->A(), r);
                       c.dirty.push_back(r);
                   }});
    // A window moved by (+5, +3) each frame over the wallpaper.
    auto window_pair = make_pair(
        w, h, bits, [screen](BenchFrame& f, uint32_t seed) { paint_text(f, screen, TextStyle::kSyntax, seed); });
    const int32_t ww = int32_t(std::min<uint32_t>(600, w / 3)), wh = int32_t(std::min<uint32_t>(400, h / 3));
    auto window_at = [=](uint32_t i) {
        // The position depends on the frame number alone, so a step can work out both the old and
        // the new place without stored state.
        const int32_t x = int32_t(w / 20) + int32_t(i % 40) * 5, y = int32_t(h / 10) + int32_t(i % 40) * 3;
        return clip({x, y, x + ww, y + wh}, w, h);
    };
    // Copies from the top left of the text picture, so the contents travel with the window. The
    // memcpy does no clipping; `r` must already lie inside the frame, which window_at sees to.
    auto draw_window = [=](BenchFrame& f, const EncoderRect& r) {
        for (int32_t y = r.y0; y < r.y1; ++y)
            std::memcpy(f.At(uint32_t(r.x0), uint32_t(y)), window_pair->A().At(0, uint32_t(y - r.y0)),
                        size_t(r.x1 - r.x0) * f.bytes_per_pixel);
    };
    all.push_back({"small/window_drag",
                   [=](BenchFrame& f) {
                       f.pixels = base_pair->A().pixels;
                       draw_window(f, window_at(0));
                   },
                   [=](BenchFrame& f, uint32_t i, FrameChange& c) {
                       // Paint drew position 0, so frame i moves the window from position i to i +
                       // 1.
                       const EncoderRect from = window_at(i), to = window_at(i + 1);
                       // Restore the desktop before drawing: the two places overlap, and the
                       // reverse order would wipe part of the new window.
                       f.CopyFrom(base_pair->A(), from);
                       draw_window(f, to);
                       // A move can be reported as a copy when the window went right and kept its
                       // size. Once a screen edge clips it the sizes differ, and the whole
                       // destination is marked instead.
                       if (to.x0 > from.x0 && to.x1 - to.x0 == from.x1 - from.x0 && to.y1 - to.y0 == from.y1 - from.y0)
                           c.copy = FrameChange::Copy{to, from.x0, from.y0};
                       else
                           c.dirty.push_back(to);
                       c.dirty.push_back({from.x0, from.y0, to.x0, from.y1});  // exposed left strip
                       c.dirty.push_back({from.x0, from.y0, from.x1, to.y0});  // exposed top strip
                   }});
    // A text window scrolled one 16-pixel line per frame.
    const EncoderRect text_window = clip(
        {int32_t(w / 16), int32_t(h / 8), int32_t(w * 15 / 16), int32_t(h / 8) + int32_t(h * 3 / 4) / 16 * 16}, w, h);
    // Starts at line offset 0; the steps use i + 1, so frame 0 already scrolls by one line.
    auto scroll_paint = [=](BenchFrame& f) {
        f.pixels = base_pair->A().pixels;
        paint_text(f, text_window, TextStyle::kPlain, 3, 0);
    };
    all.push_back({"scroll/marked", scroll_paint, [=](BenchFrame& f, uint32_t i, FrameChange& c) {
                       paint_text(f, text_window, TextStyle::kPlain, 3, i + 1);
                       c.dirty.push_back(text_window);
                   }});
    all.push_back({"scroll/copy", scroll_paint, [=](BenchFrame& f, uint32_t i, FrameChange& c) {
                       paint_text(f, text_window, TextStyle::kPlain, 3, i + 1);
                       // The text depends on line numbers and not on y, so everything but the last
                       // line equals the old picture 16 rows lower. Only the bottom line is new
                       // and gets marked. A window of a single line has nothing to copy.
                       if (text_window.y1 - text_window.y0 > 16)
                           c.copy =
                               FrameChange::Copy{{text_window.x0, text_window.y0, text_window.x1, text_window.y1 - 16},
                                                 text_window.x0,
                                                 text_window.y0 + 16};
                       c.dirty.push_back({text_window.x0, text_window.y1 - 16, text_window.x1, text_window.y1});
                   }});
    return all;
}
