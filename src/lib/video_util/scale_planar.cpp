// Planar 4:2:0 decimation. Output planes are padded to rows of a multiple of
// four bytes and to an even number of luma rows; the padding can ask for
// source bytes past a source row or plane, and those come from the row's or
// plane's last byte so that nothing outside the source is read. The visible
// picture never needs them.
#include <algorithm>

#include "scale_paths.h"

namespace {

ptrdiff_t round_up4(ptrdiff_t v) { return (v + 3) & ~ptrdiff_t(3); }
ptrdiff_t even_down(ptrdiff_t v) { return v & ~ptrdiff_t(1); }
ptrdiff_t even_up(ptrdiff_t v) { return (v + 1) & ~ptrdiff_t(1); }

struct Plane {
    ptrdiff_t row_length, rows;
};

void decimate_plane(uint8_t* out, Plane to, const uint8_t* in, Plane from, int sx, int sy) {
    for (ptrdiff_t y = 0; y < to.rows; ++y, out += to.row_length) {
        const uint8_t* row = in + std::min(y * sy, from.rows - 1) * from.row_length;
        for (ptrdiff_t x = 0; x < to.row_length; ++x) out[x] = row[std::min(x * sx, from.row_length - 1)];
    }
}

}  // namespace

void scale_planar_decimate(const ScaleJob& job) {
    const Plane source_luma{round_up4(job.width), even_up(job.height)};
    const Plane source_chroma{round_up4(source_luma.row_length / 2), source_luma.rows / 2};
    ptrdiff_t luma_row = round_up4(even_down(job.width / job.sx));
    const Plane luma{luma_row == 0 ? 4 : luma_row, std::max<ptrdiff_t>(even_down(job.height / job.sy), 2)};
    const Plane chroma{round_up4(luma.row_length / 2), luma.rows / 2};

    uint8_t* out = job.destination;
    const uint8_t* in = job.source;
    decimate_plane(out, luma, in, source_luma, job.sx, job.sy);
    out += luma.row_length * luma.rows;
    in += source_luma.row_length * source_luma.rows;
    for (int plane = 0; plane < 2; ++plane) {
        decimate_plane(out, chroma, in, source_chroma, job.sx, job.sy);
        out += chroma.row_length * chroma.rows;
        in += source_chroma.row_length * source_chroma.rows;
    }
}
