// Builds "brandtab.tdx" string tables, scrambled as the reader expects: the
// installation's own table at build time, and the tests' files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BrandtabLanguage {
    std::uint32_t id = 0;
    std::vector<std::string> strings;  // id 1 first
};

struct BrandtabFile {
    std::uint32_t version = 2;
    std::vector<BrandtabLanguage> languages;
    // Added to the right checksum byte; non-zero makes a bad file.
    std::uint8_t checksum_error = 0;
};

// Header, language entries, string tables, then the stored strings (each
// with its terminator) in table order, the checksum over them.
std::string WriteBrandtab(const BrandtabFile& file);

// Stores a word at `offset` of `bytes`, little-endian.
void PutWord(std::string& bytes, std::size_t offset, std::uint32_t word);
