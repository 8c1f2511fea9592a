/*
 * Looks strings up by following offsets through the file: header, language entry, string table,
 * string entry, stored bytes. Each word is fetched through read_word, so an offset that leads
 * outside the file ends the lookup with 0. Nothing is kept between calls, and testing the checksum
 * is a separate call that a lookup does not make.
 */
#include "clientlib/brandtab_reader.h"

#include "clientlib/brandtab_format.h"

#include <string.h>

/* Reads the word at `offset` when all four bytes lie inside the file. */
static int read_word(const uint8_t* file, size_t size, uint64_t offset, uint32_t* word) {
    /* Testing offset > size first keeps size - offset from wrapping around. */
    if (offset > size || size - offset < 4) return 0;
    const uint8_t* at = file + offset;
    *word = (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
    return 1;
}

static int read_header(const uint8_t* file, size_t size, uint32_t* version, uint32_t* languages, uint8_t* checksum) {
    uint32_t checksum_word = 0;
    if (!read_word(file, size, 0, version) || !read_word(file, size, 4, languages) ||
        !read_word(file, size, 8, &checksum_word))
        return 0;
    *checksum = (uint8_t)checksum_word;
    return 1;
}

static int language_table_offset(const uint8_t* file, size_t size, uint32_t index, uint32_t* language,
                                 uint32_t* table) {
    /* Widened before the multiplication: index 0x20000000 times 8 would wrap to 0 in 32 bits and
       land on the first entry again. */
    const uint64_t entry = BRANDTAB_HEADER_SIZE + (uint64_t)index * BRANDTAB_LANGUAGE_ENTRY_SIZE;
    return read_word(file, size, entry, language) && read_word(file, size, entry + 4, table);
}

int brandtab_checksum_ok(const uint8_t* file, size_t size) {
    uint32_t version = 0, languages = 0, language = 0, table = 0, data = 0;
    uint8_t expected = 0;
    if (!read_header(file, size, &version, &languages, &expected)) return 0;
    if (!language_table_offset(file, size, 0, &language, &table)) return 0;
    /* Steps over the count (4) and the first entry's leading word and length (8) to its offset
       word. The sum starts at that offset, so it covers the strings as WriteBrandtab lays them
       out, the first language's first string in front. */
    if (!read_word(file, size, (uint64_t)table + 4 + 8, &data) || data > size) return 0;
    uint8_t sum = 0;
    for (size_t at = data; at < size; ++at) sum ^= file[at];
    return sum == expected;
}

/* The string table of `language` or `fallback`, else of the first entry. */
static int find_table(const uint8_t* file, size_t size, uint32_t languages, uint32_t language, uint32_t fallback,
                      uint32_t* table) {
    uint32_t id = 0, offset = 0;
    for (uint32_t index = 0; index < languages; ++index) {
        /* The end of the file stops the search, however large the header's language count is. */
        if (!language_table_offset(file, size, index, &id, &offset)) break;
        if (id == language || id == fallback) {
            *table = offset;
            return 1;
        }
    }
    if (!language_table_offset(file, size, 0, &id, &offset)) return 0;
    *table = offset;
    return 1;
}

int brandtab_find_string(const uint8_t* file, size_t size, uint32_t id, uint32_t language, uint32_t fallback,
                         char* buffer, size_t capacity) {
    uint32_t version = 0, languages = 0, table = 0, count = 0, length = 0, offset = 0;
    uint8_t checksum = 0;
    if (!buffer || capacity == 0 || id == 0) return 0;
    if (!read_header(file, size, &version, &languages, &checksum) || version < BRANDTAB_MIN_VERSION) return 0;
    if (!find_table(file, size, languages, language, fallback, &table)) return 0;
    if (!read_word(file, size, table, &count) || count < id) return 0;
    /* Ids start at 1: id 3 in a table at 20 has its entry at 20 + 4 + 2 * 12 = 48. */
    const uint64_t entry = (uint64_t)table + 4 + (uint64_t)(id - 1) * BRANDTAB_STRING_ENTRY_SIZE;
    if (!read_word(file, size, entry + 4, &length) || !read_word(file, size, entry + 8, &offset)) return 0;

    size_t wanted = capacity - 1;
    if (wanted > BRANDTAB_MAX_STRING - 1) wanted = BRANDTAB_MAX_STRING - 1;
    /* With "hello" stored as 6 bytes, a capacity of 10 takes all 6 and unscrambles 5; a capacity
       of 4 takes 3 and unscrambles all 3. */
    const size_t taken = length < wanted ? length : wanted;
    if (offset > size || size - offset < taken) return 0;

    /* At most 511 bytes are taken, so the terminator fits. */
    char text[BRANDTAB_MAX_STRING];
    memcpy(text, file + offset, taken);
    text[taken] = '\0';
    /* The stored terminator is not scrambled; a cut string has none. */
    const size_t scrambled = taken < length ? taken : (taken == 0 ? 0 : taken - 1);
    for (size_t position = 0; position < scrambled; ++position)
        text[position] = (char)((uint8_t)text[position] ^ brandtab_scramble_key(position));
    if (taken == length && taken > 0) text[taken - 1] = '\0';
    /* strncpy also fills the rest with zeros, so all `capacity` bytes of the buffer are written. */
    strncpy(buffer, text, capacity - 1);
    buffer[capacity - 1] = '\0';
    return 1;
}
