/*
 * Converts text between Latin-1 and UTF-16LE with iconv, one converter opened and closed per call.
 * The two byte-level functions differ just in their character-set names; the string functions add
 * sizing and termination on top, relying on WipedBuffer::Resize and its constructor to zero the
 * memory that ends the text.
 */
#include "sys/text_convert.h"

#include <iconv.h>

#include <cstring>

namespace {

bool convert(const char* to_code, const char* from_code, const void* source, size_t source_bytes, void* destination,
             size_t destination_bytes) {
    iconv_t converter = iconv_open(to_code, from_code);
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    // iconv's interface is not const-correct; it never writes the source.
    char* in = const_cast<char*>(static_cast<const char*>(source));
    char* out = static_cast<char*>(destination);
    size_t in_left = source_bytes;
    size_t out_left = destination_bytes;
    const size_t result = iconv(converter, &in, &in_left, &out, &out_left);
    iconv_close(converter);
    // iconv answers the number of irreversible conversions, so a transliterated character still
    // counts as success. A full destination or an invalid sequence gives -1.
    return result != static_cast<size_t>(-1) && in_left == 0;
}

}  // namespace

bool utf16le_to_latin1(const void* source, size_t source_bytes, void* destination, size_t destination_bytes) {
    return convert("ISO-8859-1//TRANSLIT", "UTF-16LE", source, source_bytes, destination, destination_bytes);
}

bool latin1_to_utf16le(const void* source, size_t source_bytes, void* destination, size_t destination_bytes) {
    return convert("UTF-16LE", "ISO-8859-1", source, source_bytes, destination, destination_bytes);
}

void string_to_wide_buffer(const std::string& text, WideBuffer& buffer) {
    // Resize zeroes every unit, and the conversion leaves the last one alone: "abc" gets 4 units
    // (8 bytes), of which 6 bytes are written.
    buffer.Resize(static_cast<uint32_t>(text.size() + 1));
    latin1_to_utf16le(text.data(), text.size(), buffer.Data(), buffer.SizeBytes());
}

bool wide_buffer_to_string(const WideBuffer& buffer, std::string& text) {
    // The text may be a password: the work area is wiped like the buffers.
    ByteBuffer area(buffer.Count());
    const bool converted = utf16le_to_latin1(buffer.Data(), buffer.SizeBytes(), area.Data(), area.Count());
    if (!converted) {
        text.clear();
        return false;
    }
    const char* chars = reinterpret_cast<const char*>(area.Data());
    // The length is bounded by the area because a buffer without a zero unit leaves no terminator
    // in it.
    text.assign(chars, strnlen(chars, area.Count()));
    return true;
}
