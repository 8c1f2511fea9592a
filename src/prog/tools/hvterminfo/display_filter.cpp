/*
 * Bounds the display text with strnlen() before the prefix comparison, so an empty filter matches
 * every record.
 */
#include "display_filter.h"

#include <cstring>
#include <string_view>

bool display_selected(const SessionRecord& record, const std::optional<std::string>& filter) {
    if (!filter) return true;
    const std::string_view text(record.display_text, strnlen(record.display_text, sizeof record.display_text));
    return text.starts_with(*filter);
}
