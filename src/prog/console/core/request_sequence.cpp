#include "console/core/request_sequence.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace {

std::uint32_t request_sequence = 1401;

}  // namespace

bool ReadKernelRandom(void* buffer, std::size_t size) {
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ssize_t got;
    do {
        got = read(fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    // Linux releases the descriptor even when close is interrupted; a second
    // close could hit a descriptor another thread has just opened.
    close(fd);
    return got == static_cast<ssize_t>(size);
}

void SeedRequestSequence(const RandomSource& source) {
    // Read into a copy, so a short read leaves the counter as it was.
    std::uint32_t seed = 0;
    if (source(&seed, sizeof seed)) request_sequence = seed;
}

std::uint32_t NextRequestSequence() { return request_sequence++; }
