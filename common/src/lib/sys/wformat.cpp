/*
 * Wraps vswprintf; zero capacity returns first because the failure path needs room for an empty
 * text.
 */
#include "sys/wformat.h"

#include <cstdarg>

int wformat(wchar_t* buffer, std::size_t capacity, const wchar_t* format, ...) {
    if (capacity == 0) return -1;
    va_list args;
    va_start(args, format);
    const int written = std::vswprintf(buffer, capacity, format, args);
    va_end(args);
    if (written < 0) buffer[0] = L'\0';
    return written;
}
