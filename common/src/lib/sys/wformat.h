// Bounded formatting into a wide-character buffer.
#pragma once

#include <cstddef>
#include <cwchar>

// Formats like vswprintf into `buffer`, never writing more than `capacity`
// wide characters (the terminator included). Answers the number of wide
// characters written, or a negative value when the text does not fit (or a
// narrow "%s" argument cannot be converted); the buffer then holds an empty
// text, so that a cut-off text is never taken for a whole one.
int wformat(wchar_t* buffer, std::size_t capacity, const wchar_t* format, ...);
