/*
 * Predicts, for one ScaleCase, the return code, how many source bytes may be read and which
 * destination bytes are written. error_for screens codes, depth, factors and size; kind_of builds
 * on it to pick the one path that applies, and the row and plane helpers supply the geometry.
 * model_source_bytes and model_scale switch on the same kind, so the read bound and the output
 * follow one decision. destination_row and planar divide by the factors, so they may be called
 * only after error_for has returned 0.
 */
#include "scale_model.h"

#include <algorithm>

namespace {

// These three expect v >= 0, since integer division truncates toward zero. round_up4(5) is 8,
// even_down(5) is 4, even_up(5) is 6, and 0 stays 0.
long round_up4(long v) { return (v + 3) / 4 * 4; }
long even_down(long v) { return v / 2 * 2; }
long even_up(long v) { return (v + 1) / 2 * 2; }

// An unknown pair of codes keeps -1, and a known pair with the wrong depth gets the code of its
// own branch. Factors and size come last, so 4->4 at 32 bits with sx 0 gives -7, not -8. A width
// or height of 0 passes here.
int error_for(const ScaleCase& c) {
    const int s = c.source_code, d = c.destination_code, b = c.bits;
    int e = -1;
    if (s == 1 && d == 1)
        e = b == 12 ? 0 : -6;
    else if (d == 2 && s >= 2 && s <= 5)
        e = (b == 24 || b == 32) ? 0 : -5;
    else if (d == 2 && (s == 6 || s == 7))
        e = b == 16 ? 0 : -4;
    else if (s == 4 && d == 4)
        e = b == 24 ? 0 : -7;
    else if (s == 6 && d == 6)
        e = b == 16 ? 0 : -3;
    else if (s == 7 && d == 7)
        e = b == 16 ? 0 : -2;
    if (e != 0) return e;
    if (c.sx < 1 || c.sy < 1 || c.width < 0 || c.height < 0) return -8;
    return 0;
}

long source_row(const ScaleCase& c) {
    // A length of 0 or less means packed rows: width 5 at 24 bits gives 15 bytes.
    return c.source_row_length > 0 ? c.source_row_length : long(c.width) * (c.bits / 8);
}
long destination_row(const ScaleCase& c) {
    return c.destination_row_length > 0 ? c.destination_row_length : long(c.width / c.sx) * 3;
}

enum class Kind { kError, kStraight, kDecim, kSmooth, kAlgorithmError, kExpand, kWordCopy, kPlanarCopy, kPlanar };

Kind kind_of(const ScaleCase& c) {
    if (error_for(c) != 0) return Kind::kError;
    const bool unit = c.sx == 1 && c.sy == 1;
    const int s = c.source_code, d = c.destination_code;
    if (s == 1) {
        // error_for accepts this case and the empty planar one below, so model_scale has to supply
        // their -8 itself.
        if (unit) return c.byte_length < 0 ? Kind::kError : Kind::kPlanarCopy;
        return (c.width == 0 || c.height == 0) ? Kind::kError : Kind::kPlanar;
    }
    // The algorithm is not looked at on this path, so an unknown one is no error for codes 6 and
    // 7.
    if (s == 6 || s == 7) return (d == 2 || !unit) ? Kind::kExpand : Kind::kWordCopy;
    const bool exchange = d == 2 && (s == 4 || s == 5);
    // Tested before the algorithm, so a case that can be copied whole succeeds with any algorithm
    // number. An exchange of the outer bytes rules the copy out.
    if (unit && source_row(c) == destination_row(c) && c.bits == 24 && !exchange) return Kind::kStraight;
    if (c.algorithm == 0) return Kind::kDecim;
    if (c.algorithm == 1) return Kind::kSmooth;
    return Kind::kAlgorithmError;
}

struct PlanarGeometry {
    long in_row, in_rows, in_chroma_row, in_chroma_rows;
    long out_row, out_rows, out_chroma_row, out_chroma_rows;
};

// Width 6, height 5 and factors 2,2 give source rows of 8 by 6 and chroma rows of 4 by 3, so 48 +
// 2 * 12 = 72 bytes. The output is 4 by 2 with chroma 4 by 1. The lower limits keep each output
// plane from vanishing when the factors exceed the size.
PlanarGeometry planar(const ScaleCase& c) {
    PlanarGeometry g;
    g.in_row = round_up4(c.width);
    g.in_rows = even_up(c.height);
    g.in_chroma_row = round_up4(g.in_row / 2);
    g.in_chroma_rows = g.in_rows / 2;
    g.out_row = round_up4(even_down(c.width / c.sx));
    if (g.out_row == 0) g.out_row = 4;
    g.out_rows = std::max(even_down(c.height / c.sy), 2L);
    g.out_chroma_row = round_up4(g.out_row / 2);
    g.out_chroma_rows = std::max(g.out_rows / 2, 1L);
    return g;
}

}  // namespace

std::string describe(const ScaleCase& c) {
    return "codes " + std::to_string(c.source_code) + "->" + std::to_string(c.destination_code) + " bits " +
           std::to_string(c.bits) + " algorithm " + std::to_string(c.algorithm) + " factors " + std::to_string(c.sx) +
           "," + std::to_string(c.sy) + " size " + std::to_string(c.width) + "x" + std::to_string(c.height) + " rows " +
           std::to_string(c.destination_row_length) + "/" + std::to_string(c.source_row_length) + " length " +
           std::to_string(c.byte_length);
}

size_t model_source_bytes(const ScaleCase& c) {
    switch (kind_of(c)) {
    case Kind::kError:
    case Kind::kAlgorithmError: return 0;
    case Kind::kStraight: return size_t(c.height * source_row(c));
    case Kind::kPlanarCopy: return size_t(c.byte_length);
    case Kind::kPlanar: {
        const PlanarGeometry g = planar(c);
        return size_t(g.in_row * g.in_rows + 2 * g.in_chroma_row * g.in_chroma_rows);
    }
    // The last row counts only its pixels, not its padding: width 5, height 2, 24 bits and a row
    // length of 16 give 16 + 15 = 31. Height 0 is split off because height - 1 would make the sum
    // negative.
    default: return c.height == 0 ? 0 : size_t((c.height - 1) * source_row(c) + long(c.width) * (c.bits / 8));
    }
}

ModelOutcome model_scale(const ScaleCase& c, const std::vector<uint8_t>& source) {
    ModelOutcome o;
    o.source_bytes = model_source_bytes(c);
    auto in = [&](long offset) { return long(source.at(size_t(offset))); };
    auto put = [&](long offset, long value) { o.writes[size_t(offset)] = uint8_t(value); };
    const Kind kind = kind_of(c);
    // Computed before the switch, so also for refused cases, where sx may be 0.
    const long out_width = c.sx > 0 ? c.width / c.sx : 0;
    const long bpp = c.bits / 8;
    switch (kind) {
    case Kind::kError: o.result = error_for(c) != 0 ? error_for(c) : -8; break;
    case Kind::kAlgorithmError: o.result = -9; break;
    case Kind::kStraight:
        o.result = 17;
        // Copies whole rows, padding included, unlike the pixel paths below.
        for (long i = 0; i < c.height * source_row(c); ++i) put(i, in(i));
        break;
    case Kind::kDecim:
    case Kind::kSmooth: {
        o.result = kind == Kind::kDecim ? 6 : 7;
        const bool exchange = c.destination_code == 2 && (c.source_code == 4 || c.source_code == 5);
        // Smoothing averages sx neighbours within one row; rows between multiples of sy are
        // skipped, not averaged. The division truncates: bytes 10 and 13 with sx 2 give 11.
        const long block = kind == Kind::kDecim ? 1 : c.sx;
        for (long y = 0; y < c.height / c.sy; ++y) {
            for (long x = 0; x < out_width; ++x) {
                for (long ch = 0; ch < 3; ++ch) {
                    long sum = 0;
                    const long from = exchange ? 2 - ch : ch;
                    for (long i = 0; i < block; ++i) sum += in(y * c.sy * source_row(c) + (x * c.sx + i) * bpp + from);
                    put(y * destination_row(c) + x * 3 + ch, sum / block);
                }
            }
        }
        break;
    }
    case Kind::kExpand: {
        const bool smooth = c.algorithm == 1;
        o.result = smooth ? 14 : 13;
        const long block = smooth ? c.sx : 1;
        long out = 0;
        // Starts a row at each multiple of sy, so height 5 with sy 2 gives three rows (0, 2, 4)
        // where the decimating path gives two. Output goes through the running offset and is
        // packed, whatever destination_row_length says.
        for (long y = 0; y < c.height; y += c.sy) {
            for (long x = 0; x < out_width; ++x) {
                long red = 0, green = 0, blue = 0;  // named as for BGR16
                for (long i = 0; i < block; ++i) {
                    const long at = y * source_row(c) + (x * c.sx + i) * 2;
                    const long word = in(at) | in(at + 1) << 8;
                    red += word >> 11 & 31;
                    green += word >> 5 & 63;
                    blue += word & 31;
                }
                // The average is taken on the 5 and 6 bit values and scaled afterwards, and the
                // order shows: 31 and 30 average to 30 and give 240, while scaling first would
                // give 244. Full red is 248 and full green 252, not 255.
                red = red / block * 8, green = green / block * 4, blue = blue / block * 8;
                const bool low_first = c.source_code == 7;
                put(out++, low_first ? blue : red);
                put(out++, green);
                put(out++, low_first ? red : blue);
            }
        }
        break;
    }
    case Kind::kWordCopy:
        // Only the source padding decides the code; the destination is packed in both cases.
        o.result = source_row(c) == long(c.width) * 2 ? 15 : 16;
        for (long y = 0; y < c.height; ++y) {
            for (long x = 0; x < long(c.width) * 2; ++x) put(y * c.width * 2 + x, in(y * source_row(c) + x));
        }
        break;
    case Kind::kPlanarCopy:
        o.result = 2;
        for (long i = 0; i < c.byte_length; ++i) put(i, in(i));
        break;
    case Kind::kPlanar: {
        o.result = 1;
        const PlanarGeometry g = planar(c);
        // Positions past a source row or plane read its last byte.
        auto plane = [&](long out_base, long out_row, long out_rows, long in_base, long in_row, long in_rows) {
            for (long y = 0; y < out_rows; ++y) {
                for (long x = 0; x < out_row; ++x) {
                    // With width 2 and sx 2 the source row is 4 bytes and so is the output row, so
                    // x = 3 asks for column 6 and reads column 3.
                    const long row = std::min(y * c.sy, in_rows - 1), column = std::min(x * c.sx, in_row - 1);
                    put(out_base + y * out_row + x, in(in_base + row * in_row + column));
                }
            }
        };
        plane(0, g.out_row, g.out_rows, 0, g.in_row, g.in_rows);
        const long out_chroma = g.out_chroma_row * g.out_chroma_rows, in_chroma = g.in_chroma_row * g.in_chroma_rows;
        for (long p = 0; p < 2; ++p) {
            // Both chroma planes lie behind the full first plane, the second one directly after
            // the first, in source and destination alike.
            plane(g.out_row * g.out_rows + p * out_chroma, g.out_chroma_row, g.out_chroma_rows,
                  g.in_row * g.in_rows + p * in_chroma, g.in_chroma_row, g.in_chroma_rows);
        }
        break;
    }
    }
    return o;
}
