// The texts that bus clients hand the trays: any bytes as a counted UTF-16LE
// buffer, narrowed to the daemon's 8-bit text (always terminated inside its
// buffer) and widened back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "trays/api_buffers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint32_t count = static_cast<uint32_t>(size / 2);
    WideBuffer text(count);
    if (count > 0) std::memcpy(text.Data(), data, count * 2);

    const ByteBuffer narrow = narrow_text(&text);
    if (narrow.Count() != count + 1 || narrow.Data()[count] != 0) std::abort();
    const std::string latin1 = text_of(narrow);
    if (latin1.size() > count) std::abort();

    WideBuffer back;
    set_unterminated_wide_text(latin1, back);
    if (back.Count() != latin1.size()) std::abort();

    ByteBuffer list;
    append_bytes(list, data, size);
    append_bytes(list, data, size);
    if (list.Count() != 2 * size || (size > 0 && std::memcmp(list.Data() + size, data, size) != 0)) std::abort();
    return 0;
}
