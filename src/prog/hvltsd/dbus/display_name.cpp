/*
 * Cuts the text between the first colon and the last dot out of a display name and reads it as a
 * number. Without a dot behind the colon the lenient form reads to the end, while the strict one
 * gives nothing.
 */
#include "display_name.h"

#include <cstdlib>
#include <string>

namespace {

// As atoi: leading blanks and a sign, then digits up to the first other
// character; no digits give 0.
int32_t decimal_prefix(std::string_view text) {
    // strtol needs a terminating NUL, which a view need not have.
    const std::string copy(text);
    return static_cast<int32_t>(std::strtol(copy.c_str(), nullptr, 10));
}

}  // namespace

std::optional<int32_t> display_number_of(std::string_view screen_id) {
    const size_t colon = screen_id.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const size_t start = colon + 1;
    size_t end = screen_id.rfind('.');
    // A dot before the colon belongs to the host: in "a.b:3" the last dot is at 1 and start is 4,
    // so the number runs to the end.
    if (end == std::string_view::npos || end < start) end = screen_id.size();
    if (end == start) return std::nullopt;
    return decimal_prefix(screen_id.substr(start, end - start));
}

std::optional<int32_t> display_number_of_screen(std::string_view screen_id) {
    const size_t colon = screen_id.find(':');
    const size_t dot = screen_id.rfind('.');
    if (colon == std::string_view::npos || dot == std::string_view::npos) return std::nullopt;
    // Refuses both a dot before the colon and an empty number: in ":.1" the dot is at 1, and so is
    // colon + 1.
    if (dot <= colon + 1) return std::nullopt;
    return decimal_prefix(screen_id.substr(colon + 1, dot - colon - 1));
}
