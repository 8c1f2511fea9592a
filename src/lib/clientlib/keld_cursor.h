// Bounds-checked little-endian cursors for the device protocol's datagrams.
// A read or write outside the span does nothing but clear ok(): a reader
// then yields zeros, so a short or lying datagram can never be read past.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "byteorder/little_endian.h"

class KeldReader {
public:
    explicit KeldReader(std::span<const std::uint8_t> in) : in_(in) {}

    bool ok() const { return ok_; }
    std::size_t size() const { return in_.size(); }
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return in_.size() - pos_; }

    KeldReader& seek(std::size_t at) {
        if (at > in_.size()) {
            ok_ = false;
            at = in_.size();
        }
        pos_ = at;
        return *this;
    }
    std::span<const std::uint8_t> bytes(std::size_t count) {
        if (count > remaining()) {
            ok_ = false;
            pos_ = in_.size();
            return {};
        }
        auto at = in_.subspan(pos_, count);
        pos_ += count;
        return at;
    }
    std::uint8_t u8() {
        auto b = bytes(1);
        return b.empty() ? 0 : b[0];
    }
    std::uint16_t u16() {
        auto b = bytes(2);
        return b.empty() ? 0 : byteorder::load_le16(b.data());
    }
    std::uint32_t u32() {
        auto b = bytes(4);
        return b.empty() ? 0 : byteorder::load_le32(b.data());
    }
    // A fixed-width text field: its bytes up to the first NUL (or all of them).
    std::string text(std::size_t width) {
        auto b = bytes(width);
        auto end = std::find(b.begin(), b.end(), std::uint8_t{0});
        return std::string(b.begin(), end);
    }

private:
    std::span<const std::uint8_t> in_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

class KeldWriter {
public:
    explicit KeldWriter(std::span<std::uint8_t> out) : out_(out) {}

    bool ok() const { return ok_; }
    std::size_t position() const { return pos_; }

    KeldWriter& seek(std::size_t at) {
        if (at > out_.size()) {
            ok_ = false;
            at = out_.size();
        }
        pos_ = at;
        return *this;
    }
    KeldWriter& bytes(std::span<const std::uint8_t> b) {
        if (b.size() > out_.size() - pos_) {
            ok_ = false;
            return *this;
        }
        std::copy(b.begin(), b.end(), out_.begin() + static_cast<std::ptrdiff_t>(pos_));
        pos_ += b.size();
        return *this;
    }
    KeldWriter& u8(std::uint8_t v) { return bytes(std::span(&v, 1)); }
    KeldWriter& u16(std::uint16_t v) {
        std::uint8_t b[2];
        byteorder::store_le16(b, v);
        return bytes(b);
    }
    KeldWriter& u32(std::uint32_t v) {
        std::uint8_t b[4];
        byteorder::store_le32(b, v);
        return bytes(b);
    }
    // A fixed-width text field, NUL-terminated: a text that leaves no room
    // for its NUL clears ok() and writes nothing.
    KeldWriter& text(const std::string& s, std::size_t width) {
        if (s.size() >= width || width > out_.size() - pos_) {
            ok_ = false;
            return *this;
        }
        bytes(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
        std::fill_n(out_.begin() + static_cast<std::ptrdiff_t>(pos_), width - s.size(), std::uint8_t{0});
        pos_ += width - s.size();
        return *this;
    }

private:
    std::span<std::uint8_t> out_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};
