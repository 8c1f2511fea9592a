/* The product texts of the user interface, read by id from the installation's
 * string-table file "brandtab.tdx" (in English), with an optional folder
 * that overrides the default file. One thread uses this unit. */
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Copies the text of `id` into `buffer` (at most `capacity` bytes, NUL
 * included). -1, with an empty buffer, when the file cannot be opened; else
 * 0, also when the string is missing or the file is bad, which leaves the
 * buffer as it was: callers clear it first. */
int oem_get_string(unsigned int id, char* buffer, size_t capacity);

/* With a folder, the override becomes its "brandtab.tdx", only when that
 * file exists (1), else the override stays as it was (0). NULL clears the
 * override (1). */
int oem_set_data_dir(const char* directory);
/* The override's file path, or NULL when none is set. */
const char* oem_get_data_dir(void);
/* 1 when the default file exists. */
int oem_default_file_exists(void);

/* The name of a language id, "NEUTRAL" for an id not in the table. */
const char* oem_language_name(unsigned int id);
/* The id of a language name in any letter case; 0 for an unknown name. */
unsigned int oem_language_id(const char* name);

/* The XOR of `size` bytes, and whether it equals `expected` (1) or not. */
unsigned char oem_xor_checksum(const void* bytes, size_t size);
int oem_checksum_matches(const void* bytes, size_t size, unsigned char expected);

#ifdef __cplusplus
}
#endif
