// The argument text of a loaded module: "key=value" words between blanks
// (runs of blanks included), as the sound server's modules take them.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "module_arguments.h"

namespace pahost {

using ModuleArgs = ModuleArguments;

// The words of `text`; nullopt when a word has no '=' or an empty key, a key
// repeats, or a key is not one of `known`.
std::optional<ModuleArgs> ParseModuleArgs(std::string_view text, std::span<const std::string_view> known);

}  // namespace pahost
