// "AutoLogons.xml" of any bytes, as a damaged disk or another writer may
// leave it: every lookup either finds a password that fits the buffer or
// leaves the buffer exactly as it was.
#include <stdlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "clientlib/qt/autologon_lookup.h"

namespace {

std::string g_folder;

// With whatever the reader set aside beside the file (a damaged copy).
void remove_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/hvautologonfuzz-XXXXXX";
    if (!mkdtemp(pattern)) abort();
    g_folder = pattern;
    atexit(remove_folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = g_folder + "/AutoLogons.xml";
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) abort();
    fwrite(data, 1, size, file);
    fclose(file);

    // The serial numbers of the seeds, and 0 (records without a serial).
    for (const std::uint32_t serial : {4711u, 0u}) {
        for (int index = -1; index < 3; ++index) {
            std::array<char, 40> buffer;
            buffer.fill('#');
            constexpr unsigned kSize = 30;
            if (get_autologon_password_from(QString::fromStdString(path), serial, "alice", kSize, buffer.data(),
                                            index)) {
                if (strnlen(buffer.data(), kSize) >= kSize) abort();
            } else {
                for (char c : buffer) {
                    if (c != '#') abort();
                }
            }
        }
    }
    return 0;
}
