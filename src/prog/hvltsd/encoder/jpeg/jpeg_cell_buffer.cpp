/*
 * Gathers 8 x 8 cells in pairs into the three sample planes of one narrow picture, with a
 * run-length list of the screen positions they came from. AddCell fills the two halves of a pair
 * in turn: half_pair_ says which is next and rows_ where the pair's band starts. Compress
 * completes an odd pair and puts the list behind the picture; Flush writes that as a block, or
 * hands the cells back, and then empties the buffer. The first cell copies screen and mode into
 * the list's header, so SetScreen belongs before it.
 */
#include "jpeg_cell_buffer.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "byteorder/little_endian.h"
#include "cellstream/cell_stream_writer.h"

namespace {

constexpr unsigned kCell = kFixedCellSize;
constexpr size_t kPlane0Stride = kJpegPictureWidth;
constexpr size_t kChromaStride = kJpegPictureWidth / 2;
constexpr unsigned kByteLimit = 255;

// Rows are packed without padding: row 1, column 2, byte 0 is at (1 * 8 + 2) * 3 = 30.
const uint8_t* pixel_byte(std::span<const uint8_t, kJpegCellPixelBytes> pixels, unsigned row, unsigned column,
                          unsigned byte) {
    return &pixels[(row * kCell + column) * 3 + byte];
}

}  // namespace

JpegCellBuffer::JpegCellBuffer(const hv_jpeg_table* table)
    : planes_(kCellPlanesSize, 0), body_(kJpegCellsBodyMax), compressor_(table) {
    // Full() stops the list at this size, so adding cells does not reallocate it.
    entries_.reserve(kJpegCellListCapacity);
    compressor_.Init(true, kJpegCellQuality, kJpegCellQuality, kJpegCellLimit);
}

void JpegCellBuffer::SetScreen(unsigned width_cells, unsigned height_cells, uint8_t mode) {
    width_cells_ = width_cells;
    height_cells_ = height_cells;
    mode_ = mode;
}

bool JpegCellBuffer::AddCell(std::span<const uint8_t, kJpegCellPixelBytes> pixels, unsigned x, unsigned y) {
    // A byte that wrapped would put the cell, or the whole list, elsewhere.
    if (x > kByteLimit || y > kByteLimit || width_cells_ > kByteLimit || height_cells_ > kByteLimit) return false;
    // The refusals come before any change, so a refused cell leaves the list and planes as they
    // were.
    if (Full()) return false;
    // ListCell looks at the last entry, so the header has to be there first.
    if (entries_.empty()) entries_.push_back({kJpegEntryHeader, mode_, uint8_t(width_cells_), uint8_t(height_cells_)});
    if (mode_ == kJpegCellMode) {
        if (half_pair_) {
            StoreSecondOfPair(pixels);
            // Advances after the second half, because both halves address their band from the same
            // rows_.
            rows_ += kJpegRowsPerPair;
        } else {
            StoreFirstOfPair(pixels);
        }
        half_pair_ = !half_pair_;
    }
    ListCell(uint8_t(x), uint8_t(y));
    return true;
}

// Cell row r of A: plane 0 row r holds its first bytes then its second,
// plane 0 row 8 + r starts with its third.
void JpegCellBuffer::StoreFirstOfPair(std::span<const uint8_t, kJpegCellPixelBytes> pixels) {
    for (unsigned r = 0; r < kCell; ++r) {
        uint8_t* upper = &planes_[(rows_ + r) * kPlane0Stride];
        uint8_t* lower = &planes_[(rows_ + kCell + r) * kPlane0Stride];
        for (unsigned c = 0; c < kCell; ++c) {
            upper[c] = *pixel_byte(pixels, r, c, 0);
            upper[kCell + c] = *pixel_byte(pixels, r, c, 1);
            lower[c] = *pixel_byte(pixels, r, c, 2);
        }
    }
}

// Cell row r of B: the rest of plane 0 row 8 + r, and row r of planes 1 and 2.
void JpegCellBuffer::StoreSecondOfPair(std::span<const uint8_t, kJpegCellPixelBytes> pixels) {
    for (unsigned r = 0; r < kCell; ++r) {
        uint8_t* lower = &planes_[(rows_ + kCell + r) * kPlane0Stride];
        // The chroma planes have half as many rows: a band starting at plane 0 row 32 starts at
        // chroma row 16.
        uint8_t* chroma1 = &planes_[kCellPlane1Offset + (rows_ / 2 + r) * kChromaStride];
        uint8_t* chroma2 = &planes_[kCellPlane2Offset + (rows_ / 2 + r) * kChromaStride];
        for (unsigned c = 0; c < kCell; ++c) {
            lower[kCell + c] = *pixel_byte(pixels, r, c, 0);
            chroma1[c] = *pixel_byte(pixels, r, c, 1);
            chroma2[c] = *pixel_byte(pixels, r, c, 2);
        }
    }
}

// Empty() leaves old samples in the planes, so an unused half must be overwritten or it would show
// a cell of an earlier picture.
void JpegCellBuffer::ZeroSecondOfPair() {
    static const std::array<uint8_t, kJpegCellPixelBytes> kZero{};
    StoreSecondOfPair(kZero);
}

void JpegCellBuffer::ListCell(uint8_t x, uint8_t y) {
    JpegCellEntry& last = entries_.back();
    // Cells (5,2), (6,2), (7,2) become one entry with run 3 at x 5; (9,2) then begins another. The
    // run is a byte and stops at 255, and the kind test keeps the header from being extended.
    if (last.kind == kJpegEntryRun && last.y == y && last.run < kByteLimit && unsigned(last.x) + last.run == x) {
        ++last.run;
        return;
    }
    entries_.push_back({kJpegEntryRun, 1, x, y});
}

size_t JpegCellBuffer::SizeEstimate() const {
    // A pair fills 16 rows and 384 sample bytes and is counted as 16 * 6 = 96, a quarter. The rest
    // is 4 bytes for each list entry and 4 for the picture length.
    return size_t(rows_ + (half_pair_ ? kJpegRowsPerPair : 0)) * 6 + 4 * entries_.size() + 4;
}

size_t JpegCellBuffer::Compress(std::span<uint8_t> out) {
    if (half_pair_) {
        ZeroSecondOfPair();
        rows_ += kJpegRowsPerPair;
        half_pair_ = false;
    }
    if (rows_ == 0) return 0;
    const size_t list_bytes = entries_.size() * sizeof(JpegCellEntry);
    if (out.size() <= list_bytes + 4) return 0;
    // The list's size is known beforehand, so the picture gets what remains: 204800 bytes with 10
    // entries leave 204800 - 40 - 4 = 204756.
    const size_t limit = out.size() - list_bytes - 4;
    compressor_.SetLimit(int(std::min<size_t>(limit, INT_MAX)));
    const int picture = compressor_.Compress(kJpegSpaceYCbCr, kJpegSpaceSPRGB, out.subspan(4, limit), planes_,
                                             int(kJpegPictureWidth), int(rows_), nullptr);
    if (picture <= 0) return 0;
    byteorder::store_le32(out.data(), uint32_t(picture));
    std::memcpy(out.data() + 4 + picture, entries_.data(), list_bytes);
    return size_t(picture) + list_bytes + 4;
}

bool JpegCellBuffer::WriteBlock(CellByteWriter& out, bool padding) {
    // Compressed into body_ first, so a failure leaves out untouched.
    const size_t body = Compress(body_);
    if (body == 0) return false;
    write_jpeg_cells_block(out, padding, std::span<const uint8_t>(body_).first(body));
    return true;
}

bool JpegCellBuffer::Flush(CellByteWriter& out, bool padding,
                           const std::function<void(unsigned x, unsigned y)>& resend) {
    bool written = false;
    if (HasCells()) {
        written = WriteBlock(out, padding);
        if (!written) ForEachCell(resend);
    }
    // Comes last because ForEachCell reads the list; for the same reason resend must not add cells
    // to this buffer.
    Empty();
    return written;
}

void JpegCellBuffer::Empty() {
    entries_.clear();
    rows_ = 0;
    half_pair_ = false;
}
