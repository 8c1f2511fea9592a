// Anchors the encoder is measured against on the same pixels: the memory
// floor of change detection, libjpeg-turbo on the changed region, and
// general-purpose compressors on the changed cells' raw bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "synthetic_frames.h"

struct CellPosition {
    uint32_t x, y;
};

// Times in milliseconds, sizes in bytes.
struct AnchorFigures {
    double copy_compare_ms = 0;  // memcpy then memcmp (equal, so read to the end) of the marked cells
    double jpeg_ms = 0;
    size_t jpeg_bytes = 0;
    double zlib1_ms = 0;
    size_t zlib1_bytes = 0;
    double lz4_ms = 0;
    size_t lz4_bytes = 0;
};

// The floor of change detection and shadow update over `cells` (8x8, visible
// part, in scan order): memcpy then memcmp over each run of adjacent cells.
double time_copy_compare(const BenchFrame& frame, std::vector<uint8_t>& shadow, std::span<const CellPosition> cells);
// The changed cells' raw bytes, cell after cell, rows of each cell in order.
std::vector<uint8_t> gather_cells(const BenchFrame& frame, std::span<const CellPosition> cells);
// The same cells as an RGB mosaic, 240 cells a row, through libjpeg-turbo at
// quality 85, 16 rows per call; its bytes and time.
void time_jpeg(const BenchFrame& frame, std::span<const CellPosition> cells, AnchorFigures& figures);
void time_compressors(std::span<const uint8_t> raw, AnchorFigures& figures);
