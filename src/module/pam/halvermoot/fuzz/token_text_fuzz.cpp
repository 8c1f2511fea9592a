// Any settings file text: the token reader never crashes, and a text
// without the token leaves the default in place.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "autologin_token.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string token = kAutologinTokenDefault;
    const TokenText found =
        autologin_token_from_text(std::string_view(reinterpret_cast<const char*>(data), size), token);
    if (found != TokenText::kFound && token != kAutologinTokenDefault) std::abort();
    return 0;
}
