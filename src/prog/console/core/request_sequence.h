// The counter that numbers the device requests the console sends over UDP.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// Fills `size` bytes at `buffer`; false when the source cannot be read.
using RandomSource = std::function<bool(void* buffer, std::size_t size)>;

// The kernel's random source, "/dev/urandom".
bool ReadKernelRandom(void* buffer, std::size_t size);

// Overwrites the counter with 4 bytes of `source`; when the source fails the
// counter keeps its value (1401 at start).
void SeedRequestSequence(const RandomSource& source = ReadKernelRandom);

// The current value, then the counter moves on by one (wrapping at 2^32).
// GUI thread only.
std::uint32_t NextRequestSequence();
