// Writes a few valid string-table files into the corpus folder given.
#include "brandtab_writer.h"
#include "clientlib/brandtab_format.h"

#include <fstream>
#include <string>

namespace {

// The stream is a temporary, so the file is flushed and closed when the statement ends.
void write(const std::string& folder, const std::string& name, const std::string& bytes) {
    std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
    // The one argument is the target folder, which must already exist because ofstream creates
    // files but no folders.
    if (argc != 2) return 2;
    const std::string folder = argv[1];
    write(folder, "english", WriteBrandtab({2, {{BRANDTAB_LANG_ENGLISH, {"Halvermoot Korrel", "Two", "Three"}}}}));
    write(folder, "two_languages",
          WriteBrandtab({2, {{0x07, {"Eins", "Zwei"}}, {BRANDTAB_LANG_ENGLISH, {"One", std::string(600, 'x')}}}}));
    write(folder, "version_1", WriteBrandtab({1, {{BRANDTAB_LANG_ENGLISH, {"One"}}}}));
    return 0;
}
