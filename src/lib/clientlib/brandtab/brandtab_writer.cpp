/*
 * Lays the file out in two passes. The first fixes where each language's string table lies from
 * the string counts alone; the second appends the scrambled strings behind the tables and fills in
 * the entries that point at them. PutWord does the storing in both and grows the buffer as needed.
 * The checksum comes last, once the string bytes are final.
 */
#include "brandtab_writer.h"

#include "clientlib/brandtab_format.h"

void PutWord(std::string& bytes, std::size_t offset, std::uint32_t word) {
    if (bytes.size() < offset + 4) bytes.resize(offset + 4);
    for (int shift = 0; shift < 4; ++shift) bytes[offset + shift] = static_cast<char>(word >> (8 * shift));
}

std::string WriteBrandtab(const BrandtabFile& file) {
    std::string bytes;
    PutWord(bytes, 0, file.version);
    PutWord(bytes, 4, static_cast<std::uint32_t>(file.languages.size()));
    PutWord(bytes, 8, 0);

    // One language with two strings: its table starts at 12 + 8 = 20 and takes 4 + 2 * 12 bytes,
    // so the string bytes start at 48.
    std::size_t table = BRANDTAB_HEADER_SIZE + file.languages.size() * BRANDTAB_LANGUAGE_ENTRY_SIZE;
    std::vector<std::size_t> tables;
    for (std::size_t index = 0; index < file.languages.size(); ++index) {
        PutWord(bytes, BRANDTAB_HEADER_SIZE + index * BRANDTAB_LANGUAGE_ENTRY_SIZE, file.languages[index].id);
        PutWord(bytes, BRANDTAB_HEADER_SIZE + index * BRANDTAB_LANGUAGE_ENTRY_SIZE + 4,
                static_cast<std::uint32_t>(table));
        tables.push_back(table);
        table += 4 + file.languages[index].strings.size() * BRANDTAB_STRING_ENTRY_SIZE;
    }
    // Ends the buffer where the tables end, since the next pass takes bytes.size() as the place of
    // each string.
    bytes.resize(table);

    std::size_t data_start = table;
    for (std::size_t index = 0; index < file.languages.size(); ++index) {
        const auto& strings = file.languages[index].strings;
        PutWord(bytes, tables[index], static_cast<std::uint32_t>(strings.size()));
        for (std::size_t id = 0; id < strings.size(); ++id) {
            const std::size_t entry = tables[index] + 4 + id * BRANDTAB_STRING_ENTRY_SIZE;
            const std::size_t offset = bytes.size();
            PutWord(bytes, entry, static_cast<std::uint32_t>(id + 1));
            // The stored length counts the terminator, which is appended unscrambled: "abc" takes
            // 4 bytes.
            PutWord(bytes, entry + 4, static_cast<std::uint32_t>(strings[id].size() + 1));
            PutWord(bytes, entry + 8, static_cast<std::uint32_t>(offset));
            for (std::size_t position = 0; position < strings[id].size(); ++position)
                bytes.push_back(static_cast<char>(static_cast<std::uint8_t>(strings[id][position]) ^
                                                  brandtab_scramble_key(position)));
            bytes.push_back('\0');
        }
    }

    std::uint8_t checksum = 0;
    for (std::size_t at = data_start; at < bytes.size(); ++at) checksum ^= static_cast<std::uint8_t>(bytes[at]);
    // Sets only the low byte of the checksum word; the sum wraps at 256.
    bytes[8] = static_cast<char>(checksum + file.checksum_error);
    return bytes;
}
