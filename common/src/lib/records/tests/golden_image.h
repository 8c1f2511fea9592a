// Expected record bytes, written from the published offsets rather than
// from the structures under test: a zero image with values patched in.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

// Builds an expected byte image by patching values into a zero-filled buffer at explicit offsets.
// The patch methods return the builder, so calls chain up to Get, and the wider ones are split
// into single bytes to keep the result independent of host byte order.
class GoldenImage {
public:
    explicit GoldenImage(size_t size) : bytes_(size, 0) {}

    // at() throws when a patch runs past the image, so a wrong offset fails the test instead of
    // writing outside the buffer.
    GoldenImage& Bytes(size_t offset, std::initializer_list<uint8_t> bytes) {
        for (uint8_t byte : bytes) bytes_.at(offset++) = byte;
        return *this;
    }
    GoldenImage& U16(size_t offset, uint16_t value) {
        return Bytes(offset, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
    }
    GoldenImage& U32(size_t offset, uint32_t value) {
        return Bytes(offset, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)});
    }
    // Writes no terminator; the zero bytes already in the image serve as one.
    GoldenImage& Text(size_t offset, std::string_view text) {
        for (char c : text) bytes_.at(offset++) = static_cast<uint8_t>(c);
        return *this;
    }
    // Latin-1 text widened to UTF-16LE units.
    GoldenImage& Utf16(size_t offset, std::string_view text) {
        for (char c : text) {
            bytes_.at(offset++) = static_cast<uint8_t>(c);
            bytes_.at(offset++) = 0;
        }
        return *this;
    }

    // The reference lives only as long as the builder, so a chain on a temporary must copy the
    // result in the same expression, as known_device_image does.
    const std::vector<uint8_t>& Get() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Gives byte containers of different types, such as the std::array from record_bytes, a common
// type for EXPECT_EQ.
template <class Array>
std::vector<uint8_t> as_vector(const Array& bytes) {
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
