/*
 * Takes baseline timings on one frame's pixels, with the preparation (finding runs, building the
 * mosaic, allocating output) kept outside the timed stretches. The copy-and-compare pass works on
 * the frame in place and returns its time, while the JPEG pass rearranges the cells into a picture
 * of its own. The bytes flattened by gather_cells are what time_compressors expects as input. The
 * JPEG and compressor passes each fill their own fields of the caller's AnchorFigures and reset
 * them first, so one struct can collect both in either order. Cell positions must lie inside the
 * frame, since nothing here checks them.
 */
#include "bench_anchors.h"

#include <cstdio>  // before jpeglib.h, which uses FILE
#include <cstdlib>

#include <jpeglib.h>
#include <lz4.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace {

constexpr uint32_t kCell = 8;
constexpr uint32_t kMosaicColumns = 240;

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Clips a cell at the right edge: with width 1916, cell x = 239 starts at 1912 and keeps 4
// columns, or 12 bytes at 3 bytes per pixel. The subtraction is unsigned, so a cell beyond the
// edge would wrap and count as a full 8.
size_t visible_row_bytes(const BenchFrame& f, const CellPosition& c) {
    const uint32_t columns = std::min(kCell, f.width - c.x * kCell);
    return size_t(columns) * f.bytes_per_pixel;
}

uint32_t visible_rows(const BenchFrame& f, const CellPosition& c) { return std::min(kCell, f.height - c.y * kCell); }

}  // namespace

double time_copy_compare(const BenchFrame& frame, std::vector<uint8_t>& shadow, std::span<const CellPosition> cells) {
    // Same layout as the frame, so one offset serves both buffers. Growing it here keeps the
    // allocation out of the timing.
    shadow.resize(frame.pixels.size());
    // Cells side by side in a row are one run of bytes: a whole marked screen is whole rows.
    struct Run {
        size_t offset, bytes;
        uint32_t rows;
    };
    std::vector<Run> runs;
    for (size_t k = 0; k < cells.size();) {
        // A run ends at a gap or a new cell row: x = 3, 4, 5, 7 in one row gives the runs 3-5 and
        // 7.
        size_t end = k + 1;
        while (end < cells.size() && cells[end].y == cells[k].y && cells[end].x == cells[end - 1].x + 1) ++end;
        const CellPosition& first = cells[k];
        const CellPosition& last = cells[end - 1];
        // Only the last cell can be clipped, so those before it count as full: cells 3 to 5 at 3
        // bytes per pixel give 2 * 24 + 24 = 72 bytes.
        const size_t bytes =
            (size_t(last.x - first.x) * kCell * frame.bytes_per_pixel) + visible_row_bytes(frame, last);
        runs.push_back({size_t(first.y) * kCell * frame.pitch + size_t(first.x) * kCell * frame.bytes_per_pixel, bytes,
                        visible_rows(frame, first)});
        k = end;
    }
    // The volatile store keeps the compare results in use, so the optimiser cannot drop the memcmp
    // calls.
    volatile int sink = 0;
    int differ = 0;
    const auto start = Clock::now();
    for (const Run& run : runs)
        for (uint32_t r = 0; r < run.rows; ++r) {
            const size_t at = run.offset + r * frame.pitch;
            std::memcpy(shadow.data() + at, frame.pixels.data() + at, run.bytes);
            differ |= std::memcmp(shadow.data() + at, frame.pixels.data() + at, run.bytes);
        }
    sink = differ;
    (void)sink;
    return ms_since(start);
}

std::vector<uint8_t> gather_cells(const BenchFrame& frame, std::span<const CellPosition> cells) {
    std::vector<uint8_t> raw;
    raw.reserve(cells.size() * kCell * kCell * frame.bytes_per_pixel);
    for (const CellPosition& c : cells)
        for (uint32_t r = 0; r < visible_rows(frame, c); ++r) {
            const uint8_t* row = frame.pixels.data() + (size_t(c.y) * kCell + r) * frame.pitch +
                                 size_t(c.x) * kCell * frame.bytes_per_pixel;
            raw.insert(raw.end(), row, row + visible_row_bytes(frame, c));
        }
    return raw;
}

void time_jpeg(const BenchFrame& frame, std::span<const CellPosition> cells, AnchorFigures& figures) {
    figures.jpeg_ms = 0;
    figures.jpeg_bytes = 0;
    if (cells.empty()) return;
    // 100 cells make a mosaic of 800x8 pixels, 500 cells one of 1920x24.
    const uint32_t columns = uint32_t(std::min<size_t>(cells.size(), kMosaicColumns));
    const uint32_t rows = uint32_t((cells.size() + kMosaicColumns - 1) / kMosaicColumns);
    const uint32_t width = columns * kCell, height = rows * kCell;
    // Zero filled, so unused slots in the last row and the clipped parts of edge cells are black.
    std::vector<uint8_t> rgb(size_t(width) * height * 3, 0);
    for (size_t k = 0; k < cells.size(); ++k) {
        const CellPosition& c = cells[k];
        for (uint32_t r = 0; r < visible_rows(frame, c); ++r)
            for (uint32_t i = 0; i < std::min(kCell, frame.width - c.x * kCell); ++i) {
                const uint8_t* p = frame.pixels.data() + (size_t(c.y) * kCell + r) * frame.pitch +
                                   (size_t(c.x) * kCell + i) * frame.bytes_per_pixel;
                // Cell k = 250 lands in mosaic row 1, column 10, so its top left pixel is at (80,
                // 8).
                uint8_t* q = rgb.data() +
                             ((k / kMosaicColumns * kCell + r) * size_t(width) + k % kMosaicColumns * kCell + i) * 3;
                if (frame.bytes_per_pixel == 3) {
                    q[0] = p[2], q[1] = p[1], q[2] = p[0];
                } else {
                    // 5-6-5 pixel, low byte first. The low bits stay zero, so 0xFFFF becomes 248,
                    // 252, 248.
                    const unsigned v = unsigned(p[0]) | unsigned(p[1]) << 8;
                    q[0] = uint8_t(v >> 8 & 0xF8), q[1] = uint8_t(v >> 3 & 0xFC), q[2] = uint8_t(v << 3 & 0xF8);
                }
            }
    }
    const auto start = Clock::now();
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    // A null buffer makes libjpeg allocate the output itself; jpeg_destroy_compress does not
    // release it, hence the free at the end.
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    jpeg_mem_dest(&cinfo, &out, &out_size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    JSAMPROW lines[16];
    while (cinfo.next_scanline < height) {
        const uint32_t n = std::min<uint32_t>(16, height - cinfo.next_scanline);
        for (uint32_t i = 0; i < n; ++i) lines[i] = rgb.data() + size_t(cinfo.next_scanline + i) * width * 3;
        jpeg_write_scanlines(&cinfo, lines, n);
    }
    jpeg_finish_compress(&cinfo);
    figures.jpeg_ms = ms_since(start);
    // The size is final only after jpeg_finish_compress has flushed the output.
    figures.jpeg_bytes = out_size;
    jpeg_destroy_compress(&cinfo);
    std::free(out);
}

void time_compressors(std::span<const uint8_t> raw, AnchorFigures& figures) {
    figures.zlib1_ms = figures.lz4_ms = 0;
    figures.zlib1_bytes = figures.lz4_bytes = 0;
    if (raw.empty()) return;
    // Large enough for the worst case of either compressor, so both write to the same buffer.
    std::vector<uint8_t> out(
        std::max<size_t>(compressBound(uLong(raw.size())), size_t(LZ4_compressBound(int(raw.size())))));
    auto start = Clock::now();
    // Capacity on entry, compressed length on return.
    uLongf zlib_size = uLongf(out.size());
    if (compress2(out.data(), &zlib_size, raw.data(), uLong(raw.size()), 1) != Z_OK)
        throw std::runtime_error("zlib compress2 failed");
    figures.zlib1_ms = ms_since(start);
    figures.zlib1_bytes = zlib_size;
    start = Clock::now();
    const int lz4_size = LZ4_compress_default(reinterpret_cast<const char*>(raw.data()),
                                              reinterpret_cast<char*>(out.data()), int(raw.size()), int(out.size()));
    if (lz4_size <= 0) throw std::runtime_error("LZ4 compression failed");
    figures.lz4_ms = ms_since(start);
    figures.lz4_bytes = size_t(lz4_size);
}
