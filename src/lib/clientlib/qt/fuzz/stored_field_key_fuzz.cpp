// The key file's text as anyone who got to write it may have left it: the
// parser answers a full key or a reason, never both, never neither.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "clientlib/qt/stored_field_key.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const StoredFieldKeyParse parsed =
        parse_stored_field_key(std::string_view(reinterpret_cast<const char*>(data), size));
    if (parsed.key.has_value() == !parsed.error.empty()) __builtin_trap();
    return 0;
}
