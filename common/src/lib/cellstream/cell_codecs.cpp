/*
 * Undoes the packings a cell can arrive in: bit-packed indices, PackBits runs, YUV blocks, hue
 * bits and a JPEG picture. The functions keep no state and write only to memory the caller
 * supplies, and they report bad data through their return value or by leaving the output alone.
 * yuv_cell_to_pixels and apply_hue share one layout, an 8 x 8 cell seen as sixteen 2 x 2 blocks in
 * reading order.
 */
#include "cellstream/cell_codecs.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

size_t unpacked_index_source_bytes(size_t pixels, unsigned bits) {
    // Eight 3-bit pixels fill exactly 3 bytes, and a partial group is rounded up: 64 pixels take
    // 24 bytes, 10 pixels take 3 + (6 + 7) / 8 = 4.
    if (bits == 3) {
        const size_t rest = pixels % 8;
        return pixels / 8 * 3 + (rest ? (3 * rest + 7) / 8 : 0);
    }
    return (pixels * bits + 7) / 8;
}

void unpack_indices(std::span<const uint8_t> packed, unsigned bits, std::span<uint8_t> indices) {
    if (packed.size() < unpacked_index_source_bytes(indices.size(), bits)) return;
    for (size_t k = 0; k < indices.size(); ++k) {
        if (bits == 0) {
            indices[k] = 0;
        } else if (bits == 3) {
            // A 3-bit index can straddle two bytes, so the group is joined into one word first.
            // Pixel 10 has group 3 and shift 6, which takes two bits of byte 3 and one of byte 4.
            // The size test in the loop lets a partial last group end early.
            const size_t group = k / 8 * 3;
            const unsigned shift = unsigned(k % 8) * 3;
            uint32_t word = 0;
            for (unsigned b = 0; b < 3 && group + b < packed.size(); ++b)
                word |= uint32_t(packed[group + b]) << (8 * b);
            indices[k] = uint8_t((word >> shift) & 7);
        } else {
            // Widths 1, 2 and 4 divide 8, so an index stays inside one byte: at 2 bits, pixel 5
            // starts at bit 10, which is byte 1, shift 2.
            const size_t bit = k * bits;
            indices[k] = uint8_t((packed[bit / 8] >> (bit % 8)) & ((1u << bits) - 1));
        }
    }
}

bool packbits_decode(std::span<const uint8_t> in, std::span<uint8_t> out) {
    size_t at = 0, written = 0;
    while (at < in.size()) {
        const int control = int8_t(in[at++]);
        if (control == -128) return false;  // never written by the encoder
        if (control >= 0) {
            const size_t count = size_t(control) + 1;
            // at and written never pass the ends of their spans, so these subtractions cannot
            // wrap; a run that is too long is refused before any of it is copied.
            if (in.size() - at < count || out.size() - written < count) return false;
            for (size_t i = 0; i < count; ++i) out[written++] = in[at++];
        } else {
            // A negative control repeats one byte: 0xFD reads as -3 and gives 4 copies, and -127
            // gives the longest run, 128.
            const size_t count = size_t(1 - control);
            if (at >= in.size() || out.size() - written < count) return false;
            const uint8_t value = in[at++];
            for (size_t i = 0; i < count; ++i) out[written++] = value;
        }
    }
    return written == out.size();
}

namespace {

uint8_t clamp_byte(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

void yuv_cell_to_pixels(std::span<const uint8_t, kYuvCellBytes> yuv, std::span<uint8_t, 8 * 8 * 3> pixels) {
    // Inverse of the encoder's BT.601 forms, in which the first pixel byte has
    // the red role (it weighs 66 in luma and 112 in the second chroma).
    for (unsigned block = 0; block < 16; ++block) {
        // Chroma is centred on 128, so for a grey pixel d and e are 0 and all three bytes come out
        // equal.
        const int d = int(yuv[kYuvLumaBytes + block]) - 128;
        const int e = int(yuv[kYuvLumaBytes + kYuvChromaBytes + block]) - 128;
        // Block 6 has top 2 and left 4; its fourth pixel (q = 3) lies at row 3, column 5, so px is
        // 29.
        const unsigned top = block / 4 * 2, left = block % 4 * 2;
        for (unsigned q = 0; q < 4; ++q) {
            // Fixed point with 8 fraction bits, where adding 128 rounds: grey luma 16 gives 0 and
            // 235 gives 65390 >> 8 = 255. Values beyond that range are cut by clamp_byte.
            const int c = (int(yuv[block * 4 + q]) - 16) * 298;
            const unsigned px = (top + q / 2) * 8 + left + q % 2;
            pixels[px * 3 + 0] = clamp_byte((c + 409 * e + 128) >> 8);
            pixels[px * 3 + 1] = clamp_byte((c - 100 * d - 208 * e + 128) >> 8);
            pixels[px * 3 + 2] = clamp_byte((c + 516 * d + 128) >> 8);
        }
    }
}

void apply_hue(std::span<const uint8_t, kHueBytes> hue, std::span<uint8_t> cell_row[8]) {
    for (unsigned block = 0; block < kHueBytes; ++block) {
        const uint8_t h = hue[block];
        const unsigned top = block / 4 * 2, left = block % 4 * 2;
        for (unsigned q = 0; q < 4; ++q) {
            uint8_t* p = &cell_row[top + q / 2][(left + q % 2) * 3];
            // Fills just the bits that RGB565 cannot carry, 3 + 2 + 3, the same for all four
            // pixels of the block. A hue byte of 0xB3 gives 3, 2 and 5.
            p[0] = uint8_t((p[0] & ~7) | (h & 7));
            p[1] = uint8_t((p[1] & ~3) | ((h >> 3) & 3));
            p[2] = uint8_t((p[2] & ~7) | ((h >> 5) & 7));
        }
    }
}

namespace {

// manager must stay the first member: the library only knows a pointer to it, and on_jpeg_error
// casts that pointer back to the whole struct.
struct JpegErrorTrap {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// The library requires that error_exit does not return, hence the jump back to the setjmp in
// decompress_cell_planes.
[[noreturn]] void on_jpeg_error(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrorTrap*>(info->err)->jump, 1);
}

// Replaces the library's default, which prints to stderr.
void on_jpeg_message(j_common_ptr) {}

bool sampling_is(const jpeg_component_info& c, int h, int v) { return c.h_samp_factor == h && c.v_samp_factor == v; }

}  // namespace

// Only plain data lives in this frame: the library's errors leave it by longjmp.
bool decompress_cell_planes(std::span<const uint8_t> jpeg, unsigned rows, uint8_t* plane0, uint8_t* plane1,
                            uint8_t* plane2) {
    jpeg_decompress_struct info;
    JpegErrorTrap trap;
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = on_jpeg_error;
    trap.manager.output_message = on_jpeg_message;
    // Set before the first library call that can fail. An error anywhere below arrives here a
    // second time with a nonzero value, and the library's memory is released.
    if (setjmp(trap.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    // Size and sampling are settled before any row is written, because the plane pointers below
    // are computed from the expected width and from chroma at half size both ways.
    bool fits = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK && info.num_components == 3 &&
                info.image_width == kJpegPictureWidth && info.image_height == rows &&
                sampling_is(info.comp_info[0], 2, 2) && sampling_is(info.comp_info[1], 1, 1) &&
                sampling_is(info.comp_info[2], 1, 1);
    if (fits) {
        info.raw_data_out = TRUE;
        info.out_color_space = JCS_YCbCr;
        jpeg_start_decompress(&info);
        JSAMPROW rows0[kJpegRowsPerPair], rows1[kJpegRowsPerPair / 2], rows2[kJpegRowsPerPair / 2];
        JSAMPARRAY planes[3] = {rows0, rows1, rows2};
        while (info.output_scanline < info.output_height) {
            const unsigned first = info.output_scanline;
            for (unsigned r = 0; r < kJpegRowsPerPair; ++r) rows0[r] = plane0 + size_t(first + r) * kJpegPictureWidth;
            for (unsigned r = 0; r < kJpegRowsPerPair / 2; ++r) {
                rows1[r] = plane1 + size_t(first / 2 + r) * (kJpegPictureWidth / 2);
                rows2[r] = plane2 + size_t(first / 2 + r) * (kJpegPictureWidth / 2);
            }
            // Zero means no rows came; output_scanline would not advance and the loop would not
            // end.
            if (jpeg_read_raw_data(&info, planes, kJpegRowsPerPair) == 0) {
                fits = false;
                break;
            }
        }
        // Finishing before all rows are read is itself a library error, so an abandoned picture is
        // only destroyed.
        if (fits) jpeg_finish_decompress(&info);
    }
    jpeg_destroy_decompress(&info);
    return fits;
}
