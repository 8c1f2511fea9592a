// Any display text, written into buffers of exactly the size the callers
// give: the rules never write past them and always give their forms.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "pam_helpers.h"
#include "ts_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));

    const size_t normal_size = NORMALIZED_DISPLAY_SIZE(text.size());
    auto normal = std::make_unique<char[]>(normal_size);
    if (!normalize_display(text.c_str(), normal.get(), normal_size)) std::abort();
    if (normal[0] != ':' || std::strchr(normal.get(), '.') == nullptr) std::abort();

    const size_t sent_size = TS_DISPLAY_TEXT_SIZE(text.size());
    auto sent = std::make_unique<char[]>(sent_size);
    if (!ts_display_text(text.c_str(), sent.get(), sent_size)) std::abort();
    if (std::strncmp(sent.get(), text.c_str(), text.size()) != 0) std::abort();
    return 0;
}
