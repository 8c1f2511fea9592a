// The table of JPEG library builds, one entry per combination of five x86
// instruction-set features, and the entry chosen for this processor. Every
// JPEG call of the encoder goes through an entry, never to the library by
// name, so a test can hand a compressor an entry of its own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include <jpeglib.h>

// The 48 library functions of an entry, in slot order.
#define HV_JPEG_LIBRARY_FUNCTIONS(X) \
    X(jpeg_std_error)                \
    X(jpeg_CreateCompress)           \
    X(jpeg_CreateDecompress)         \
    X(jpeg_destroy_compress)         \
    X(jpeg_destroy_decompress)       \
    X(jpeg_stdio_dest)               \
    X(jpeg_stdio_src)                \
    X(jpeg_set_defaults)             \
    X(jpeg_set_colorspace)           \
    X(jpeg_default_colorspace)       \
    X(jpeg_set_quality)              \
    X(jpeg_set_linear_quality)       \
    X(jpeg_add_quant_table)          \
    X(jpeg_quality_scaling)          \
    X(jpeg_simple_progression)       \
    X(jpeg_suppress_tables)          \
    X(jpeg_alloc_quant_table)        \
    X(jpeg_alloc_huff_table)         \
    X(jpeg_start_compress)           \
    X(jpeg_write_scanlines)          \
    X(jpeg_finish_compress)          \
    X(jpeg_write_raw_data)           \
    X(jpeg_write_marker)             \
    X(jpeg_write_m_header)           \
    X(jpeg_write_m_byte)             \
    X(jpeg_write_tables)             \
    X(jpeg_read_header)              \
    X(jpeg_start_decompress)         \
    X(jpeg_read_scanlines)           \
    X(jpeg_finish_decompress)        \
    X(jpeg_read_raw_data)            \
    X(jpeg_has_multiple_scans)       \
    X(jpeg_start_output)             \
    X(jpeg_finish_output)            \
    X(jpeg_input_complete)           \
    X(jpeg_new_colormap)             \
    X(jpeg_consume_input)            \
    X(jpeg_calc_output_dimensions)   \
    X(jpeg_save_markers)             \
    X(jpeg_set_marker_processor)     \
    X(jpeg_read_coefficients)        \
    X(jpeg_write_coefficients)       \
    X(jpeg_copy_critical_parameters) \
    X(jpeg_abort_compress)           \
    X(jpeg_abort_decompress)         \
    X(jpeg_abort)                    \
    X(jpeg_destroy)                  \
    X(jpeg_resync_to_restart)

// The eight SIMD slots after them. Only their places are kept: the library
// does its own dispatch and nothing calls them.
#define HV_JPEG_SIMD_SLOTS(X)      \
    X(jpeg_simd_support)           \
    X(jpeg_simd_mask)              \
    X(jpeg_simd_color_converter)   \
    X(jpeg_simd_downsampler)       \
    X(jpeg_simd_forward_dct)       \
    X(jpeg_simd_color_deconverter) \
    X(jpeg_simd_upsampler)         \
    X(jpeg_simd_inverse_dct)

using JpegSimdSlot = unsigned (*)();

struct hv_jpeg_table {
#define HV_JPEG_LIBRARY_SLOT(fn) decltype(&::fn) fn = nullptr;
    HV_JPEG_LIBRARY_FUNCTIONS(HV_JPEG_LIBRARY_SLOT)
#undef HV_JPEG_LIBRARY_SLOT
#define HV_JPEG_SIMD_SLOT(fn) JpegSimdSlot fn = nullptr;
    HV_JPEG_SIMD_SLOTS(HV_JPEG_SIMD_SLOT)
#undef HV_JPEG_SIMD_SLOT
    std::string name;
};

inline constexpr unsigned kJpegBuildCount = 32;

// Feature bits of the choice mask.
inline constexpr uint64_t kCpuMmx = 0x01;
inline constexpr uint64_t kCpu3dnow = 0x02;
inline constexpr uint64_t kCpuSse = 0x04;
inline constexpr uint64_t kCpuSse2 = 0x08;
inline constexpr uint64_t kCpuSse41 = 0x80;

// The entry at index; index < kJpegBuildCount.
const hv_jpeg_table& jpeg_build(unsigned index);
// The index whose mask equals mask exactly, else that of mask 0 ("none").
unsigned jpeg_choose_build(uint64_t mask);
// The entry chosen for this processor before main; the first call logs it.
const hv_jpeg_table* jpeg_current();
