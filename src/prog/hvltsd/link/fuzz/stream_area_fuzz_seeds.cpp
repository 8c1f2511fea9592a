// Writes stream areas as the GL hook library leaves them (an RGB picture, a
// precompressed one, one that overruns) as starting inputs for the stream
// area's fuzz target.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Area(uint32_t width, uint32_t height, uint32_t precompressed, uint32_t length) {
    std::vector<uint8_t> area(864 + 16 * 16 * 3, 0x5A);
    const auto put = [&](size_t offset, uint32_t value) { std::memcpy(area.data() + offset, &value, 4); };
    put(800, 0x11001100);
    put(812, 2);
    put(824, precompressed);
    put(836, width);
    put(840, height);
    put(860, length);
    return area;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
        return 2;
    }
    const struct {
        const char* name;
        std::vector<uint8_t> area;
    } seeds[] = {
        {"rgb", Area(16, 16, 0, 0)},
        {"precompressed", Area(0, 0, 1, 300)},
        {"overrun", Area(17, 16, 0, 0)},
    };
    for (const auto& seed : seeds) {
        std::ofstream out(std::string(argv[1]) + "/" + seed.name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(seed.area.data()), static_cast<std::streamsize>(seed.area.size()));
    }
    return 0;
}
