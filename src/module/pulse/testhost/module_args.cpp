#include "module_args.h"

#include <algorithm>

namespace pahost {

std::optional<ModuleArgs> ParseModuleArgs(std::string_view text, std::span<const std::string_view> known) {
    ModuleArgs args;
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        const size_t end = std::min(text.find(' ', at), text.size());
        const std::string_view word = text.substr(at, end - at);
        at = end;
        const size_t equals = word.find('=');
        if (equals == std::string_view::npos || equals == 0) return std::nullopt;
        const std::string_view key = word.substr(0, equals);
        if (std::find(known.begin(), known.end(), key) == known.end()) return std::nullopt;
        if (!args.emplace(std::string(key), std::string(word.substr(equals + 1))).second) return std::nullopt;
    }
    return args;
}

}  // namespace pahost
