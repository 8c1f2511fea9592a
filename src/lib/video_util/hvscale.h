// The pixel scaler of the video utility module: copies a rectangle of pixels
// from one colour layout to another while shrinking it by integer factors.
// It knows nothing of GL or shared memory.
#pragma once

#include <cstdint>

// Colour codes, shared with the scale planner.
inline constexpr int kColourYCbCr = 1;  // planar 4:2:0, 12 bits per pixel
inline constexpr int kColourRgb = 2;    // R, G, B
inline constexpr int kColourRgbx = 3;   // R, G, B, ignored
inline constexpr int kColourBgr = 4;    // B, G, R
inline constexpr int kColourBgrx = 5;   // B, G, R, ignored
inline constexpr int kColourBgr16 = 6;  // red bits 11-15, green 5-10, blue 0-4
inline constexpr int kColourRgb16 = 7;  // red and blue exchanged
inline constexpr int kColourSprgb = 8;  // named only

// Scaling algorithms (the streaming setting scalingalgorithm); 2 to 6 are
// named by the settings but not available here.
inline constexpr int kScaleDecim = 0;   // first pixel of each block
inline constexpr int kScaleSmooth = 1;  // mean along the row

// Results: positive codes name the path taken.
inline constexpr int kScaledPlanarDecimation = 1;
inline constexpr int kScaledPlanarCopy = 2;
inline constexpr int kScaledDecim = 6;
inline constexpr int kScaledSmooth = 7;
inline constexpr int kScaled16Expansion = 13;
inline constexpr int kScaled16ExpansionSmooth = 14;
inline constexpr int kScaled16BlockCopy = 15;
inline constexpr int kScaled16RowCopy = 16;
inline constexpr int kScaledStraightCopy = 17;
// Errors: nothing was written.
inline constexpr int kScaleErrorPair = -1;       // no path for this source and destination
inline constexpr int kScaleErrorBits7 = -2;      // RGB16 to RGB16 needs 16 bits
inline constexpr int kScaleErrorBits6 = -3;      // BGR16 to BGR16 needs 16 bits
inline constexpr int kScaleErrorBits16To2 = -4;  // 16-bit source to RGB needs 16 bits
inline constexpr int kScaleErrorBitsTo2 = -5;    // RGB/RGBX/BGR/BGRX to RGB needs 24 or 32
inline constexpr int kScaleErrorBitsYCbCr = -6;  // YCbCr needs 12
inline constexpr int kScaleErrorBitsBgr = -7;    // BGR to BGR needs 24
inline constexpr int kScaleErrorGeometry = -8;   // factor below 1, negative size or byte length, empty planar source
inline constexpr int kScaleErrorAlgorithm = -9;  // no such scaling algorithm (logged)

// Scales the width x height rectangle at `source` into `destination` by the
// factors sx and sy, chosen by (source_code, destination_code) and the
// source's bits per pixel. A row length of 0 or less means packed rows:
// width / sx * 3 bytes for the destination, width * bytes per pixel for the
// source. byte_length is read only by the YCbCr copy (factors 1, 1).
//
// Rows written: height / sy on every path except the 16-bit expansion
// (BGR16 or RGB16 source with factors other than 1, 1), which writes the
// rows 0, sy, 2 sy ... below the height, that is ceil(height / sy) rows of
// width / sx * 3 bytes, one after the other whatever the destination row
// length: size its destination for the extra row. The planar paths write
// whole planes, and the 16-bit copy writes packed rows of width * 2 bytes.
//
// Everything is checked before anything is written: a negative result
// leaves the destination untouched.
int hvscale_scale(uint8_t* destination, int destination_row_length, const uint8_t* source, int source_row_length,
                  int width, int height, int sx, int sy, long byte_length, int algorithm, int source_bits_per_pixel,
                  int source_code, int destination_code);
