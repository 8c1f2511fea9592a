#include "session_id.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace hvsessionctl {

std::optional<uint32_t> parse_session_id(const char* text) {
    if (text == nullptr) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE) return std::nullopt;
    // A negative number would reach the bus as a large unsigned id.
    if (value < 1 || value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    return static_cast<uint32_t>(value);
}

}  // namespace hvsessionctl
