#include "link/handshake/descriptor_text.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "sys/text_convert.h"

std::string DescriptorText(std::span<const char16_t> units, size_t max_chars) {
    const size_t length = std::find(units.begin(), units.end(), u'\0') - units.begin();
    if (length == 0 || length > max_chars) return {};
    // Transliteration may expand a character; room for that is checked by
    // the converter, which then fails.
    std::vector<char> text(max_chars, '\0');
    if (!utf16le_to_latin1(units.data(), length * sizeof(char16_t), text.data(), text.size())) {
        std::fill(text.begin(), text.end(), '\0');
        return {};
    }
    std::string result(text.data(), strnlen(text.data(), text.size()));
    std::fill(text.begin(), text.end(), '\0');
    return result;
}
