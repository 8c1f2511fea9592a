/*
 * Reads single cells out of a decoded frame and builds the paired-cell JPEG picture that the
 * decoder takes apart. The constructor spreads the cell bytes over three planes, and Compress
 * feeds these planes to libjpeg as ready-made samples, so no colour conversion or downsampling
 * mixes the bytes of different cells.
 */
#include "cell_picture.h"

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

CellPixels cell_pixels(const DecodedFrame& frame, unsigned x, unsigned y) {
    CellPixels out{};
    for (unsigned r = 0; r < 8; ++r)
        for (unsigned c = 0; c < 8; ++c)
            for (unsigned b = 0; b < 3; ++b) out[(r * 8 + c) * 3 + b] = frame.Pixel(x * 8 + c, y * 8 + r)[b];
    return out;
}

CellPlanes::CellPlanes(const std::vector<CellPixels>& cells) {
    // An odd last cell still takes a whole pair: three cells give two pairs and 32 rows.
    rows = unsigned((cells.size() + 1) / 2 * 16);
    plane0.assign(rows * 16, 0);
    plane1.assign(rows / 2 * 8, 0);
    plane2.assign(rows / 2 * 8, 0);
    for (size_t k = 0; k < cells.size(); ++k) {
        const size_t pair = k / 2;
        for (unsigned r = 0; r < 8; ++r)
            for (unsigned c = 0; c < 8; ++c) {
                const uint8_t* p = &cells[k][(r * 8 + c) * 3];
                if (k % 2 == 0) {
                    plane0[(pair * 16 + r) * 16 + c] = p[0];
                    plane0[(pair * 16 + r) * 16 + 8 + c] = p[1];
                    plane0[(pair * 16 + 8 + r) * 16 + c] = p[2];
                } else {
                    plane0[(pair * 16 + 8 + r) * 16 + 8 + c] = p[0];
                    plane1[(pair * 8 + r) * 8 + c] = p[1];
                    plane2[(pair * 8 + r) * 8 + c] = p[2];
                }
            }
    }
}

std::vector<uint8_t> CellPlanes::Compress(int quality) {
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    // The standard handler ends the process on an error, so no libjpeg call below returns a
    // failure.
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Starting from a null pointer makes libjpeg allocate the output; out and size are final only
    // after jpeg_finish_compress, and the buffer is then freed here with free.
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = 16;
    info.image_height = rows;
    info.input_components = 3;
    info.in_color_space = JCS_YCbCr;
    // Reads in_color_space, so that has to be set before; it also resets the parameters, so the
    // settings below have to come after.
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, JCS_YCbCr);
    jpeg_set_quality(&info, quality, FALSE);
    info.raw_data_in = TRUE;
    info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 2;
    for (int c = 1; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    info.write_JFIF_header = TRUE;
    jpeg_start_compress(&info, TRUE);
    JSAMPROW r0[16], r1[8], r2[8];
    JSAMPARRAY planes[3] = {r0, r1, r2};
    // A raw write takes one row of MCUs: with 2 x 2 sampling that is 16 lines of plane 0 and 8 of
    // each other plane, which is exactly one pair of cells.
    for (unsigned first = 0; first < rows; first += 16) {
        for (unsigned r = 0; r < 16; ++r) r0[r] = &plane0[(first + r) * 16];
        for (unsigned r = 0; r < 8; ++r) {
            r1[r] = &plane1[(first / 2 + r) * 8];
            r2[r] = &plane2[(first / 2 + r) * 8];
        }
        jpeg_write_raw_data(&info, planes, 16);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> picture(out, out + size);
    std::free(out);
    return picture;
}
