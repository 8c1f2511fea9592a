// Bounds-checked little-endian cursors over byte spans. Every byte of the cell
// stream is written and read through these, so a wrong length can only end in
// a CellStreamError, never in a write or read past the span.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "byteorder/little_endian.h"

static_assert(std::endian::native == std::endian::little,
              "the cell stream and the capability record are little-endian records copied as they are");

enum class CellStreamFault {
    kTruncated,      // a record runs past the end of its message
    kOverflow,       // a writer ran out of room
    kNoMode,         // a cell or copy before any desktop mode record
    kOutOfGrid,      // a cell or rectangle outside the screen
    kPositionUnset,  // a coordinate left out while the last cell position is unset
    kNoPalette,      // a record without palette before any record that carried one
    kBadLength,      // a header length that does not match the record's content
    kBadValue,       // a field with a value the format does not allow
    kReservedCode,   // a code of the format's vocabulary that this system never sends
    kUnknownCode,    // a code outside the format
    kBadPackBits,    // PackBits data that does not expand to the cell's bytes
    kBadJpeg,        // a JPEG cells block whose picture or list does not fit the screen
};

const char* cell_stream_fault_name(CellStreamFault fault);

class CellStreamError : public std::runtime_error {
public:
    CellStreamError(CellStreamFault fault, const std::string& text) : std::runtime_error(text), fault_(fault) {}
    CellStreamFault Fault() const { return fault_; }

private:
    CellStreamFault fault_;
};

class CellByteWriter {
public:
    explicit CellByteWriter(std::span<uint8_t> out) : out_(out) {}

    size_t Position() const { return pos_; }
    size_t Room() const { return out_.size() - pos_; }
    std::span<const uint8_t> Written() const { return out_.first(pos_); }

    void U8(uint8_t v) { Reserve(1)[0] = v; }
    void U16(uint16_t v) { byteorder::store_le16(Reserve(2).data(), v); }
    void U32(uint32_t v) { byteorder::store_le32(Reserve(4).data(), v); }
    void Bytes(std::span<const uint8_t> bytes) {
        auto at = Reserve(bytes.size());
        std::copy(bytes.begin(), bytes.end(), at.begin());
    }
    void Fill(uint8_t v, size_t count) {
        auto at = Reserve(count);
        std::fill(at.begin(), at.end(), v);
    }
    // Hands out the next count bytes for the caller to fill.
    std::span<uint8_t> Reserve(size_t count) {
        if (count > Room())
            throw CellStreamError(CellStreamFault::kOverflow, "cell stream writer: " + std::to_string(count) +
                                                                  " bytes do not fit in " + std::to_string(Room()));
        auto at = out_.subspan(pos_, count);
        pos_ += count;
        return at;
    }
    // Overwrites a u16 already written, for headers whose length is known last.
    void PatchU16(size_t at, uint16_t v) {
        if (at + 2 > pos_)
            throw CellStreamError(CellStreamFault::kOverflow, "cell stream writer: patch outside the written bytes");
        byteorder::store_le16(out_.data() + at, v);
    }

private:
    std::span<uint8_t> out_;
    size_t pos_ = 0;
};

class CellByteReader {
public:
    explicit CellByteReader(std::span<const uint8_t> in) : in_(in) {}

    size_t Position() const { return pos_; }
    size_t Remaining() const { return in_.size() - pos_; }
    bool AtEnd() const { return pos_ == in_.size(); }

    uint8_t U8() { return Take(1)[0]; }
    uint16_t U16() { return byteorder::load_le16(Take(2).data()); }
    uint32_t U32() { return byteorder::load_le32(Take(4).data()); }
    std::span<const uint8_t> Take(size_t count) {
        if (count > Remaining())
            throw CellStreamError(CellStreamFault::kTruncated, "record needs " + std::to_string(count) +
                                                                   " bytes at offset " + std::to_string(pos_) + ", " +
                                                                   std::to_string(Remaining()) + " left");
        auto b = in_.subspan(pos_, count);
        pos_ += count;
        return b;
    }
    // A reader over the next count bytes, which this reader skips.
    CellByteReader Sub(size_t count) { return CellByteReader(Take(count)); }

private:
    std::span<const uint8_t> in_;
    size_t pos_ = 0;
};
