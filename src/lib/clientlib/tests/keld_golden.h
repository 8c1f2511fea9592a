// Expected datagrams of the device protocol, written byte by byte from the
// published offsets rather than through the records under test.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace keld_golden {

using Bytes = std::vector<std::uint8_t>;

// Builds datagrams in a zeroed byte vector, low byte first, so that tests can compare or parse
// them without the library's own encoders. The put helpers overwrite bytes in place through at(),
// so a write past the end throws instead of growing the buffer. A common 40-byte header and a
// filled-in device answer are the two starting points, which callers then patch at further
// offsets.
inline void put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b.at(at) = v & 0xFF;
    b.at(at + 1) = v >> 8;
}
inline void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = (v >> (8 * i)) & 0xFF;
}
inline void put_text(Bytes& b, std::size_t at, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) b.at(at + i) = static_cast<std::uint8_t>(text[i]);
}
inline std::uint32_t get32(const Bytes& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | b.at(at + i);
    return v;
}

struct Header {
    std::uint16_t type;
    std::uint16_t sequence;
    std::uint32_t length;
    std::uint32_t id1 = 0;
    std::uint32_t id2 = 0;
    std::uint32_t argument = 0;
    std::uint32_t index = 0;
};

// The length both sizes the buffer and is stored at 20, so it must be at least 40 or the write at
// 36 throws.
inline Bytes request(const Header& h) {
    Bytes b(h.length, 0);
    put32(b, 12, 0xAA550005);
    put16(b, 16, h.type);
    put16(b, 18, h.sequence);
    put32(b, 20, h.length);
    put32(b, 24, h.id1);
    put32(b, 28, h.id2);
    put32(b, 32, h.argument);
    put32(b, 36, h.index);
    return b;
}

// An information reply of `size` bytes from a device.
inline Bytes info_reply(std::size_t size, std::uint16_t sequence) {
    // Built with at least 292 bytes so that the marker at 288 fits, then cut or kept at the asked
    // size.
    Bytes b(std::max<std::size_t>(size, 292), 0);
    put16(b, 8, 5);
    put16(b, 10, sequence);
    put32(b, 12, 300);
    put32(b, 24, 41203);
    put32(b, 28, 0x0A00630A);  // 10.99.0.10
    put_text(b, 44, std::string("\x00\x1b\x2c\x3d\x4e\x5f", 6));
    put_text(b, 112, "12345 P610");
    put_text(b, 144, "Keld Client");
    put32(b, 180, 0x45787449);
    put_text(b, 225, "lobby");
    put32(b, 288, 0x45787449);
    b.resize(size);
    return b;
}

}  // namespace keld_golden
