// Writes one valid answer of each kind into the corpus folder given.
#include <fstream>
#include <string>

#include "clientlib/keld_requests.h"
#include "keld_golden.h"

namespace {

// Writes starting inputs for the fuzzer, one file per seed, mostly golden headers patched at the
// offsets the readers look at. The single argument names the folder, which must exist beforehand
// because opening a stream does not create it.
void write(const std::string& folder, const std::string& name, const keld_golden::Bytes& bytes) {
    std::ofstream(folder + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string folder = argv[1];
    keld_golden::Bytes info = keld_golden::info_reply(292, 325);
    write(folder, "info", info);
    // Patched after the plain seed is written, so the two files differ in this word alone.
    keld_golden::put32(info, 192, 2);
    write(folder, "info_enciphered", info);
    // 52 is the 40-byte header plus 12 bytes of strings, both NULs included.
    keld_golden::Bytes list = keld_golden::request({9, 235, 52});
    keld_golden::put_text(list, 40, std::string("North\0South\0", 12));
    write(folder, "string_list", list);
    keld_golden::Bytes profile = keld_golden::request({3, 234, 440});
    keld_golden::put32(profile, 340, 0x04006300);
    keld_golden::put32(profile, 344, 0x04006300);
    write(folder, "profile", profile);
    write(folder, "block", keld_golden::request({14, 178, 2108}));
    write(folder, "boot_answer", keld_build_boot_answer("srv", 0x0100007F));
    return 0;
}
