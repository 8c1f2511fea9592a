// Collects 8 x 8 cells of a 24-bit screen into one JPEG picture of paired
// cells and the list of where they go: the body of a JPEG_CELLS block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "cellstream/byte_cursor.h"
#include "cellstream/cell_stream_format.h"
#include "jpg_compressor.h"

inline constexpr size_t kJpegCellPixelBytes = kFixedCellSize * kFixedCellSize * 3;
inline constexpr int kJpegCellQuality = 85;
inline constexpr int kJpegCellLimit = 202752;
// The largest body the link sends, and the estimate above which the scan stops.
inline constexpr size_t kJpegCellsBodyMax = 204800;
inline constexpr size_t kJpegCellEstimateLimit = 202751;
inline constexpr size_t kJpegCellListCapacity = 36000;

class JpegCellBuffer {
public:
    explicit JpegCellBuffer(const hv_jpeg_table* table = jpeg_current());

    // The screen the list's header names, in cells, and the mode a new list
    // begins with. A screen whose cell counts do not fit the header's bytes
    // takes no cells at all.
    void SetScreen(unsigned width_cells, unsigned height_cells, uint8_t mode = kJpegCellMode);

    // Takes the cell at column x, row y (pixels in frame-buffer order), the
    // first one beginning the list. False when the cell is not taken: the
    // buffer is full, or x, y or the screen do not fit the list's bytes; the
    // caller then codes the cell another way.
    bool AddCell(std::span<const uint8_t, kJpegCellPixelBytes> pixels, unsigned x, unsigned y);

    size_t SizeEstimate() const;
    bool Full() const { return rows_ >= kJpegRowLimit || entries_.size() >= kJpegCellListCapacity; }
    // More than the header entry.
    bool HasCells() const { return entries_.size() > 1; }

    // Compresses the planes into out: u32 picture length, the picture, the
    // list; at most out.size() bytes. Returns the bytes written, or 0 when
    // there is nothing to send or the picture did not fit: the listed cells
    // are then lost unless the caller marks them to be sent again.
    size_t Compress(std::span<uint8_t> out);
    // Compresses and writes the whole JPEG_CELLS block (body at most
    // kJpegCellsBodyMax bytes). False when nothing was written.
    bool WriteBlock(CellByteWriter& out, bool padding);

    // The link's step after each packet: when cells are collected, writes
    // their block; when that fails, hands every listed cell to resend so it
    // is sent again. Empties the buffer in any case. True when a block was written.
    bool Flush(CellByteWriter& out, bool padding, const std::function<void(unsigned x, unsigned y)>& resend);

    // Every listed cell, in list order.
    template <typename Visit>
    void ForEachCell(Visit visit) const {
        for (size_t k = 1; k < entries_.size(); ++k)
            for (unsigned i = 0; i < entries_[k].run; ++i) visit(unsigned(entries_[k].x) + i, unsigned(entries_[k].y));
    }
    std::span<const JpegCellEntry> Entries() const { return entries_; }
    unsigned Rows() const { return rows_; }

    // Ready for a new list.
    void Empty();

    JPGCompressor& Compressor() { return compressor_; }

private:
    void StoreFirstOfPair(std::span<const uint8_t, kJpegCellPixelBytes> pixels);
    void StoreSecondOfPair(std::span<const uint8_t, kJpegCellPixelBytes> pixels);
    void ZeroSecondOfPair();
    void ListCell(uint8_t x, uint8_t y);

    std::vector<uint8_t> planes_;
    std::vector<JpegCellEntry> entries_;  // empty: not begun
    std::vector<uint8_t> body_;
    unsigned rows_ = 0;
    bool half_pair_ = false;
    unsigned width_cells_ = 0;
    unsigned height_cells_ = 0;
    uint8_t mode_ = kJpegCellMode;
    JPGCompressor compressor_;
};
