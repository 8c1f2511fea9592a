// Text conversions between 8-bit Latin-1 (the daemon's own texts) and
// UTF-16LE (the text form of the station and system APIs), through the C
// library's character-set converter.
#pragma once

#include <cstddef>
#include <string>

#include "sys/wiped_buffer.h"

// UTF-16LE to ISO-8859-1; characters that Latin-1 lacks are transliterated.
// True when the whole source was converted. The destination is not
// terminated: callers zero it first.
bool utf16le_to_latin1(const void* source, size_t source_bytes, void* destination, size_t destination_bytes);
// ISO-8859-1 to UTF-16LE; same results.
bool latin1_to_utf16le(const void* source, size_t source_bytes, void* destination, size_t destination_bytes);

// The text with one zero unit after it (count = length + 1).
void string_to_wide_buffer(const std::string& text, WideBuffer& buffer);
// The text up to its first zero unit; the empty string when the conversion
// fails. Returns the conversion's result.
bool wide_buffer_to_string(const WideBuffer& buffer, std::string& text);
