/*
 * Converts byte by byte between ISO-8859-1 and UTF-8, with '?' for what the former cannot hold.
 */
#include "config/text_encoding.h"

std::string latin1_to_utf8(std::string_view latin1) {
    std::string utf8;
    utf8.reserve(latin1.size());
    for (unsigned char c : latin1) {
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else {
            // F6 becomes C0 | 3 = C3, then 80 | 36 = B6.
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

std::string utf8_to_latin1(std::string_view utf8) {
    std::string latin1;
    latin1.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        unsigned char lead = static_cast<unsigned char>(utf8[i]);
        size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The bounds check turns a two-byte character cut off at the end into '?'.
        if (length == 2 && i + 1 < utf8.size()) {
            unsigned code = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            // C3 B6 gives F6 and fits; C4 80 gives 100 hex and becomes '?'.
            latin1 += code <= 0xFF ? static_cast<char>(code) : '?';
        } else {
            latin1 += length == 1 ? static_cast<char>(lead) : '?';
        }
        i += length;
    }
    return latin1;
}
