// Compresses one picture into a memory buffer through an entry of the JPEG
// build table, adapting its quality to an output limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "jpeg_table.h"

// Colour spaces of Compress.
inline constexpr int kJpegSpaceYCbCr = 1;
inline constexpr int kJpegSpaceRGB = 2;
inline constexpr int kJpegSpaceSPRGB = 8;  // the three cell planes of a JpegCellBuffer

// Quality never falls below this: a picture that does not fit there is refused.
inline constexpr int kJpegQualityFloor = 1;
inline constexpr size_t kJpegWorkBufferSize = 43200;

// Where the cell planes lie in their block.
inline constexpr size_t kCellPlane0Size = 524288;
inline constexpr size_t kCellPlane1Offset = 524288;
inline constexpr size_t kCellPlane2Offset = 655360;
inline constexpr size_t kCellPlanesSize = 786688;

class JPGCompressor {
public:
    // Takes the library's functions from table for its whole life.
    explicit JPGCompressor(const hv_jpeg_table* table = jpeg_current());
    virtual ~JPGCompressor();
    JPGCompressor(const JPGCompressor&) = delete;
    JPGCompressor& operator=(const JPGCompressor&) = delete;

    void Init(bool adaptive, int maxQuality, int fixedQuality, int limit);
    void SetLimit(int limit) { limit_ = limit; }
    int Limit() const { return limit_; }
    int CurrentQuality() const { return current_quality_; }

    // Compresses width x height pixels of src (layout by inSpace) into dst.
    // Returns the bytes written, at most the output limit and dst's size; 0
    // when the input is refused, the library fails, the busy word was already
    // set, or the picture does not fit even at the quality floor. busyWord
    // (optional) is held for the call and cleared afterwards.
    int Compress(int outSpace, int inSpace, std::span<uint8_t> dst, std::span<const uint8_t> src, int width, int height,
                 uint32_t* busyWord);

private:
    // One pass of the library at quality; the bytes produced, which may exceed
    // the room, or 0 on a library error.
    size_t CompressOnce(int inSpace, std::span<uint8_t> dst, std::span<const uint8_t> src, int width, int height,
                        int quality);
    // Copies the 16 rows of YCbCr input from row first into the work buffer
    // at the strides the library reads, and points the row lists at them.
    void StageYCbCrRows(std::span<const uint8_t> src, size_t width, size_t height, size_t first, uint8_t** luma,
                        uint8_t** chroma1, uint8_t** chroma2);
    void AdaptQuality(size_t result);

    const hv_jpeg_table* table_;
    int fixed_quality_ = 85;
    bool adaptive_ = false;
    int max_quality_ = 85;
    int limit_ = 0;
    int countdown_ = 10;
    int current_quality_ = 85;
    std::vector<uint8_t> work_;  // zeroed rows and the staged rows of YCbCr input
};
