// The trays' work on the APIs' buffers: lists that grow record by record,
// and conversions between UTF-16LE texts and the daemon's 8-bit Latin-1.
#pragma once

#include <cstddef>
#include <string>

#include "sys/wiped_buffer.h"

// The buffer's `count` units as an 8-bit text, terminated: at most count
// characters, in a buffer that is wiped when it goes (it may hold a
// password). A null buffer gives the empty text.
ByteBuffer narrow_text(const WideBuffer* text);
inline const char* text_of(const ByteBuffer& narrow) { return reinterpret_cast<const char*>(narrow.Data()); }

// The buffer resized to the text's length and filled with its units, no
// terminator.
void set_unterminated_wide_text(const std::string& text, WideBuffer& buffer);

// The buffer with `size` more bytes at its end.
void append_bytes(ByteBuffer& buffer, const void* bytes, size_t size);
