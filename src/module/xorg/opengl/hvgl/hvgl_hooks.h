/* The contract between the session's GL implementation and libhvgl.so.
 *
 * The GL implementation calls hv_TexImage2D from its texture-image driver
 * hook, when a texture image gets its size, and hv_TexSubImage2D from its
 * texture-sub-image hook, when pixels of it are updated, each after its own
 * work, with the arguments of that hook. Neither call returns a value,
 * changes the texture or lets an exception or a signal out.
 *
 * What the library reads of the arguments:
 * - hv_TexImage2D: width and height only;
 * - hv_TexSubImage2D: x, y, width, height, format, type, pixels and, of the
 *   packing record, row_length and unpack_buffer. Pixels are drawn only
 *   when they are 4-byte B, G, R, X texels in client memory: format
 *   HVGL_BGRA with type HVGL_UNSIGNED_BYTE or HVGL_UNSIGNED_INT_8_8_8_8_REV,
 *   pixels not null and no pixel unpack buffer bound (the pointer would be
 *   an offset into that buffer). Rows are 4 * row_length bytes apart, or
 *   4 * width when row_length is 0.
 * context, target, level, border, the internal format, the texture object
 * and the texture image are passed through opaque and never looked at. */
#ifndef HVGL_HOOKS_H
#define HVGL_HOOKS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The GL enumerants the library compares against, as GL defines them. */
#define HVGL_BGRA 0x80E1u
#define HVGL_UNSIGNED_BYTE 0x1401u
#define HVGL_UNSIGNED_INT_8_8_8_8_REV 0x8367u

/* The unpack state of the upload (GL's pixel-store settings). */
typedef struct HvglPacking {
    int32_t alignment;   /* GL_UNPACK_ALIGNMENT */
    int32_t row_length;  /* GL_UNPACK_ROW_LENGTH: 0 means the region's width */
    int32_t skip_pixels; /* GL_UNPACK_SKIP_PIXELS */
    int32_t skip_rows;   /* GL_UNPACK_SKIP_ROWS */
    int32_t image_height;
    int32_t skip_images;
    uint8_t swap_bytes;
    uint8_t lsb_first;
    uint8_t invert;
    uint8_t reserved;
    const void* unpack_buffer; /* not null while a pixel unpack buffer is bound */
} HvglPacking;

#ifdef __cplusplus
static_assert(offsetof(HvglPacking, row_length) == 4, "row length is the second int");
static_assert(offsetof(HvglPacking, unpack_buffer) == 32, "buffer after the flags");
#endif

void hv_TexImage2D(void* context, uint32_t target, int32_t level, int32_t internal_format, int32_t width,
                   int32_t height, int32_t border, uint32_t format, uint32_t type, const void* pixels,
                   const HvglPacking* packing, void* texture_object, void* texture_image);

void hv_TexSubImage2D(void* context, uint32_t target, int32_t level, int32_t x, int32_t y, int32_t width,
                      int32_t height, uint32_t format, uint32_t type, const void* pixels, const HvglPacking* packing,
                      void* texture_object, void* texture_image);

#ifdef __cplusplus
}
#endif

#endif
