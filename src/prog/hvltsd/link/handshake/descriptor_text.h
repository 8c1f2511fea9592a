// Texts of the client descriptor (UTF-16LE fields) as 8-bit Latin-1 text.
#pragma once

#include <cstddef>
#include <span>
#include <string>

// The units up to the first zero unit, converted; at most `max_chars`
// characters. A text that does not convert whole, or would be longer, is
// empty: a cut-off user name or password must never be used.
std::string DescriptorText(std::span<const char16_t> units, size_t max_chars);
