/*
 * Adds a check of the key names to the shared word splitter: one unknown key refuses the whole
 * text, while missing keys and empty values pass.
 */
#include "module_args.h"

#include <algorithm>

namespace pahost {

std::optional<ModuleArgs> ParseModuleArgs(std::string_view text, std::span<const std::string_view> known) {
    std::optional<ModuleArgs> args = SplitModuleArguments(text);
    if (!args) return std::nullopt;
    for (const auto& [key, value] : *args) {
        if (std::find(known.begin(), known.end(), key) == known.end()) return std::nullopt;
    }
    return args;
}

}  // namespace pahost
