// Reads and writes of the fixed-width text fields of the records. Texts that
// arrive from peers may fill their field without a terminator, so reads stop
// at the field's end and writes always leave room for the terminator unless
// the format says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace records_detail {
std::string read_text(std::span<const char> field);
void write_text(std::span<char> field, std::string_view text, bool terminated);
void write_utf16_text(std::span<uint8_t> field, std::string_view latin1);
}  // namespace records_detail

// The text up to the first zero byte or the end of the field.
template <size_t N>
std::string read_text_field(const char (&field)[N]) {
    return records_detail::read_text(field);
}

// At most N - 1 characters, the rest of the field zero.
template <size_t N>
void write_text_field(char (&field)[N], std::string_view text) {
    records_detail::write_text(field, text, true);
}

// For fields that may be filled whole: at most N characters, the rest zero.
template <size_t N>
void write_full_text_field(char (&field)[N], std::string_view text) {
    records_detail::write_text(field, text, false);
}

// Latin-1 text as UTF-16LE: at most N / 2 - 1 units, the rest zero.
template <size_t N>
void write_utf16_field(uint8_t (&field)[N], std::string_view latin1) {
    static_assert(N % 2 == 0 && N >= 2);
    records_detail::write_utf16_text(field, latin1);
}

// Ends a received text inside its field.
template <size_t N>
void terminate_text_field(char (&field)[N]) {
    field[N - 1] = 0;
}
