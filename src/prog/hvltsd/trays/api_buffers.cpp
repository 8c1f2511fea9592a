/*
 * Converts text between UTF-16LE and Latin-1 buffers and extends byte buffers, sizing each result
 * from its input.
 */
#include "trays/api_buffers.h"

#include <cstring>

#include "sys/text_convert.h"

ByteBuffer narrow_text(const WideBuffer* text) {
    if (!text) return ByteBuffer(1);
    // The conversion may fill only Count() bytes, which leaves the extra last one untouched.
    ByteBuffer narrow(text->Count() + 1);
    // Characters Latin-1 lacks are transliterated; what converted is kept.
    utf16le_to_latin1(text->Data(), text->SizeBytes(), narrow.Data(), text->Count());
    return narrow;
}

void set_unterminated_wide_text(const std::string& text, WideBuffer& buffer) {
    buffer.Resize(static_cast<uint32_t>(text.size()));
    latin1_to_utf16le(text.data(), text.size(), buffer.Data(), buffer.SizeBytes());
}

// The old storage stays alive until the final move, so `bytes` may point into `buffer` itself.
void append_bytes(ByteBuffer& buffer, const void* bytes, size_t size) {
    ByteBuffer grown(static_cast<uint32_t>(buffer.SizeBytes() + size));
    if (buffer.Count() > 0) std::memcpy(grown.Data(), buffer.Data(), buffer.SizeBytes());
    if (size > 0) std::memcpy(grown.Data() + buffer.SizeBytes(), bytes, size);
    buffer = std::move(grown);
}
