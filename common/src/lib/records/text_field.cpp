#include "records/text_field.h"

#include <cstring>

#include "sys/text_convert.h"

namespace records_detail {

std::string read_text(std::span<const char> field) {
    return std::string(field.data(), strnlen(field.data(), field.size()));
}

void write_text(std::span<char> field, std::string_view text, bool terminated) {
    const size_t room = terminated ? field.size() - 1 : field.size();
    const size_t length = std::min(text.size(), room);
    std::memset(field.data(), 0, field.size());
    if (length > 0) std::memcpy(field.data(), text.data(), length);
}

void write_utf16_text(std::span<uint8_t> field, std::string_view latin1) {
    // Latin-1 maps one character to one unit, so cutting the source keeps
    // the converted text inside the field with its terminator.
    const size_t length = std::min(latin1.size(), field.size() / 2 - 1);
    std::memset(field.data(), 0, field.size());
    if (length > 0) latin1_to_utf16le(latin1.data(), length, field.data(), field.size());
}

}  // namespace records_detail
