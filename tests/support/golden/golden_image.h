// Expected bytes of a record or message, written from the published offsets
// rather than from the structures under test: a zero image with values
// patched in, either one field at a time or as a list of byte runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class GoldenImage {
public:
    explicit GoldenImage(size_t size) : bytes_(size, 0) {}

    GoldenImage& Bytes(size_t offset, std::span<const uint8_t> bytes) {
        for (uint8_t byte : bytes) bytes_.at(offset++) = byte;
        return *this;
    }
    GoldenImage& Bytes(size_t offset, std::initializer_list<uint8_t> bytes) {
        return Bytes(offset, std::span<const uint8_t>(bytes.begin(), bytes.size()));
    }
    GoldenImage& U16(size_t offset, uint16_t value) {
        return Bytes(offset, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
    }
    GoldenImage& U32(size_t offset, uint32_t value) {
        return Bytes(offset, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)});
    }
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

    const std::vector<uint8_t>& Get() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

template <class Array>
std::vector<uint8_t> as_vector(const Array& bytes) {
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Pieces for byte runs.
std::vector<uint8_t> Le32(uint32_t value);
std::vector<uint8_t> Le16(uint16_t value);
std::vector<uint8_t> Ascii(const std::string& text);
std::vector<uint8_t> Utf16Le(const std::u16string& text);
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts);

// A message described by the non-zero byte runs it must hold; every other
// byte is zero. A run that does not fit fails the test.
struct ByteRun {
    size_t offset;
    std::vector<uint8_t> bytes;
};
std::vector<uint8_t> ExpandGolden(size_t size, const std::vector<ByteRun>& runs);

// Reports the first differing offsets rather than two large dumps.
void ExpectSameBytes(std::span<const uint8_t> actual, std::span<const uint8_t> expected);
