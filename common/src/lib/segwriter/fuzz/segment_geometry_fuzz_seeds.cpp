// Writes published headers of both device families, each behind its
// segment's size, into the corpus folder given as the argument.
#include <sched.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "../tests/published_header.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    // A private IPC namespace keeps the small fixed keys used below from meeting segments that
    // already exist on the machine. The call normally needs privileges, and without them no seed
    // is written.
    if (unshare(CLONE_NEWIPC) != 0) {
        perror("unshare");
        return 1;
    }
    struct Seed {
        const VideoDeviceLayout& layout;
        uint32_t width, height, depth;
    } seeds[] = {{kKeldLayout, 1024, 768, 16}, {kKeldLayout, 800, 600, 8}, {kDravLayout, 1920, 1080, 24}};
    uint32_t key = 1;
    for (const Seed& seed : seeds) {
        size_t mapped = 0;
        // The key goes up with each seed, so every header comes from its own segment and the files
        // are named seed1 to seed3.
        std::vector<uint8_t> header = PublishedHeader(seed.layout, key, seed.width, seed.height, seed.depth, &mapped);
        if (header.empty()) return 1;
        const uint32_t size = static_cast<uint32_t>(mapped);
        std::ofstream out(std::string(argv[1]) + "/seed" + std::to_string(key++), std::ios::binary);
        out.write(reinterpret_cast<const char*>(&size), 4);
        out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    }
    return 0;
}
