// Writes segment images that the screen view accepts into the folder given
// as the argument, as the fuzzer's starting corpus.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "kdrv/vdev_layout.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    for (uint32_t bits : {16u, 24u}) {
        VdevHeader header{};
        header.global.magic = VDEV_HEADER_MAGIC;
        header.global.ring_count = VDEV_RING_COUNT;
        header.record.magic = VDEV_RECORD_MAGIC;
        header.record.fb_offset = VDEV_HEADER_WORDS;
        header.record.width = 19;
        header.record.height = 5;
        header.record.bits_per_pixel = bits;
        std::vector<char> image(VDEV_HEADER_SIZE + vdev_frame_pitch(19, bits) * 5, 0);
        std::copy(reinterpret_cast<const char*>(&header), reinterpret_cast<const char*>(&header + 1), image.begin());
        std::ofstream(std::string(argv[1]) + "/frame" + std::to_string(bits), std::ios::binary)
            .write(image.data(), image.size());
    }
    return 0;
}
