/* The layout of the product-text file "brandtab.tdx" and the scrambling of
 * its stored strings, shared by the reader and the writer that tests use to
 * make such files. All integers are little-endian 32-bit words. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BRANDTAB_FILE_NAME "brandtab.tdx"
#define BRANDTAB_DEFAULT_PATH "/usr/share/halvermoot//" BRANDTAB_FILE_NAME

/* Header: format version, language count, checksum (low byte). */
#define BRANDTAB_HEADER_SIZE 12u
#define BRANDTAB_MIN_VERSION 2u
/* Language entries follow the header: language id, string-table offset. */
#define BRANDTAB_LANGUAGE_ENTRY_SIZE 8u
/* A string table: the string count, then one entry per id from 1: a word
 * the reader skips, the stored length, the offset of the stored bytes. */
#define BRANDTAB_STRING_ENTRY_SIZE 12u
/* One stored string, its terminator included, fits in this. */
#define BRANDTAB_MAX_STRING 512u

#define BRANDTAB_LANG_ENGLISH 0x09u

/* Product texts the programs carry themselves when no override is set. */
#define BRANDTAB_ID_SUPPORT_PAGE 8u
#define BRANDTAB_ID_LEGAL_NOTICE 19u
#define BRANDTAB_SUPPORT_PAGE_TEXT "https://www.halvermoot.example/support"
#define BRANDTAB_LEGAL_NOTICE_TEXT "Copyright (C) Halvermoot. All rights reserved."

/* The value stored byte `position` of a string is XORed with. This only
 * keeps the texts from being read or patched in place by accident; it is
 * no secret. */
static inline uint8_t brandtab_scramble_key(size_t position) {
    return (uint8_t)(0x5Au ^ (uint8_t)(position * 0x3Du + 0x11u));
}

#ifdef __cplusplus
}
#endif
