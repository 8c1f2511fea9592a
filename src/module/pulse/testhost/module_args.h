// The argument text of a loaded module: "key=value" words between blanks
// (runs of blanks included), as the sound server's modules take them.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pahost {

using ModuleArgs = std::map<std::string, std::string, std::less<>>;

// The words of `text`; nullopt when a word has no '=' or an empty key, a key
// repeats, or a key is not one of `known`.
std::optional<ModuleArgs> ParseModuleArgs(std::string_view text, std::span<const std::string_view> known);

}  // namespace pahost
