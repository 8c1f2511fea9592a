// hv-mkbrandtab TEXTS OUTPUT: writes the product string table OUTPUT from
// TEXTS, one English string per line in id order (line 1 is id 1; an empty
// line an empty string). Run at build time; the table is installed as the
// product's own "brandtab.tdx".
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "clientlib/brandtab_format.h"
#include "brandtab_writer.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: hv-mkbrandtab TEXTS OUTPUT\n";
        return 2;
    }
    std::ifstream texts(argv[1]);
    if (!texts) {
        std::cerr << "hv-mkbrandtab: cannot read " << argv[1] << "\n";
        return 1;
    }
    BrandtabLanguage english{BRANDTAB_LANG_ENGLISH, {}};
    for (std::string line; std::getline(texts, line);) {
        if (line.size() + 1 > BRANDTAB_MAX_STRING) {
            std::cerr << "hv-mkbrandtab: string " << english.strings.size() + 1 << " is longer than "
                      << BRANDTAB_MAX_STRING - 1 << " bytes\n";
            return 1;
        }
        english.strings.push_back(line);
    }
    const std::string table = WriteBrandtab(BrandtabFile{.version = 2, .languages = {english}, .checksum_error = 0});
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    if (!out.write(table.data(), static_cast<std::streamsize>(table.size()))) {
        std::cerr << "hv-mkbrandtab: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
