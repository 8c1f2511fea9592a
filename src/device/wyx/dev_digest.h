// MD5 and SHA-1 of the access device. The device carries its own copies so
// that it needs no crypto library, and so that the server's code is checked
// against an independent implementation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wyx {

struct dev_md5 {
    uint32_t h[4];
    uint64_t total;  // bytes absorbed
    uint8_t pending[64];
};

void dev_md5_begin(dev_md5& md);
void dev_md5_add(dev_md5& md, const void* data, std::size_t length);
void dev_md5_end(dev_md5& md, uint8_t digest[16]);

void dev_sha1(const void* data, std::size_t length, uint8_t digest[20]);

// Overwrites a buffer in a way the compiler keeps.
void dev_wipe(void* data, std::size_t length);

}  // namespace wyx
