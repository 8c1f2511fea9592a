// The inverse transforms the decoder needs, written from the record layouts
// and kept apart from the encoder's side so that a round trip tests both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "cellstream/cell_stream_format.h"

// Bytes of packed indices for a number of pixels at a width of 0 to 4 bits.
size_t unpacked_index_source_bytes(size_t pixels, unsigned bits);
// Expands packed indices (least significant bit first, 3-bit in groups of 8 pixels);
// packed holds at least unpacked_index_source_bytes, else nothing is read.
void unpack_indices(std::span<const uint8_t> packed, unsigned bits, std::span<uint8_t> indices);

// Expands PackBits data; false unless it gives exactly out.size() bytes.
bool packbits_decode(std::span<const uint8_t> in, std::span<uint8_t> out);

// 96 bytes of YUV (64 luma in 2 x 2 blocks, 16 + 16 chroma) to an 8 x 8 cell of
// 24-bit pixels, row by row.
void yuv_cell_to_pixels(std::span<const uint8_t, kYuvCellBytes> yuv, std::span<uint8_t, 8 * 8 * 3> pixels);

// Puts the low bits of a hue record back into an 8 x 8 cell of 24-bit pixels
// whose high bits came from RGB565.
void apply_hue(std::span<const uint8_t, kHueBytes> hue, std::span<uint8_t> cell_row[8]);

// Decompresses the JPEG picture of a JPEG cells block into its three planes:
// plane 0 of 16-byte rows (rows rows), planes 1 and 2 of 8-byte rows (rows / 2).
// False when the data is no such picture.
bool decompress_cell_planes(std::span<const uint8_t> jpeg, unsigned rows, uint8_t* plane0, uint8_t* plane1,
                            uint8_t* plane2);
