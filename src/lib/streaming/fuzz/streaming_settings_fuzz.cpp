// The shared settings record as a session program may have left it: the
// checked copy must keep every value inside its bounds and every name
// terminated, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "streaming/streaming_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const StreamingSettings copy = streaming_settings_copy({data, size});
    for (size_t i = 0; i < kStreamingKeyCount; ++i) {
        const StreamingKeyBounds& b = streaming_keys()[i];
        if (copy.value[i] < b.minimum || copy.value[i] > b.maximum) __builtin_trap();
    }
    for (const auto& name : copy.scaler_name)
        if (std::memchr(name, 0, kScalerNameSize) == nullptr) __builtin_trap();
    return 0;
}
