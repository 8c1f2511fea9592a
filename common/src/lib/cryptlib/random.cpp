/*
 * Fills buffers from the kernel's random generator, and throws rather than return with part of a
 * buffer unfilled.
 */
#include "cryptlib/random.h"

#include "byteorder/little_endian.h"
#include "cryptlib/status.h"
#include "sys/nerror.h"

#include <sys/random.h>
#include <cerrno>
#include <cstring>

namespace cryptlib {

void RandomBytes(std::span<uint8_t> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        // getrandom may deliver fewer bytes than asked for, so the loop continues from the filled
        // part; a signal merely causes another try.
        const ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw NError(int(kCryptFailure), std::string("getrandom: ") + std::strerror(errno));
        }
        filled += std::size_t(got);
    }
}

uint32_t RandomWord(uint32_t x) {
    uint8_t bytes[4];
    RandomBytes(bytes);
    const uint32_t word = byteorder::load_le32(bytes);
    return x ^ word;
}

}  // namespace cryptlib
