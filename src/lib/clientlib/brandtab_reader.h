/* Lookups in the bytes of a whole "brandtab.tdx" file. The bytes are
 * outside input: every offset and length is checked against `size` before
 * it is used. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the XOR of the bytes from the first language's first stored
 * string to the end of the file equals the header's checksum byte; 0 when
 * it does not, or the file is too short to say. */
int brandtab_checksum_ok(const uint8_t* file, size_t size);

/* Copies string `id` of language `language` (else `fallback`, else the
 * file's first language) into `buffer`, unscrambled, cut to `capacity` - 1
 * and NUL-terminated; 1 when copied. 0, with `buffer` untouched, for a
 * format version below 2, an id outside the table or any offset or length
 * outside the file. The checksum is not looked at. */
int brandtab_find_string(const uint8_t* file, size_t size, uint32_t id, uint32_t language, uint32_t fallback,
                         char* buffer, size_t capacity);

#ifdef __cplusplus
}
#endif
