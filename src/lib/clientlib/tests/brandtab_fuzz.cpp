// The string-table reader over any bytes: every id of the first few, every
// buffer size class, and the checksum walk.
#include "clientlib/brandtab_format.h"
#include "clientlib/brandtab_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    brandtab_checksum_ok(data, size);
    char buffer[BRANDTAB_MAX_STRING + 8];
    for (std::uint32_t id = 0; id < 6; ++id) {
        for (std::size_t capacity : {std::size_t{1}, std::size_t{7}, sizeof buffer}) {
            // A copied text always ends inside the buffer.
            if (brandtab_find_string(data, size, id, BRANDTAB_LANG_ENGLISH, 0x07, buffer, capacity) &&
                strnlen(buffer, capacity) >= capacity)
                __builtin_trap();
        }
    }
    return 0;
}
