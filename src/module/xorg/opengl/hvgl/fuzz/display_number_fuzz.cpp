// DISPLAY as a session may set it: the number is the value of the digits
// after the last ':' (0 without any), or -1 past int, whatever the text.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "gl_notify.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    const size_t colon = text.rfind(':');
    long long expected = 0;
    for (size_t i = colon == std::string::npos ? 0 : colon + 1; i < text.size() && text[i] >= '0' && text[i] <= '9';
         ++i) {
        expected = expected * 10 + (text[i] - '0');
        if (expected > INT_MAX) {
            expected = -1;
            break;
        }
    }
    if (parse_display_number(text.c_str()) != expected) __builtin_trap();
    return 0;
}
