// The argument text of a sound-server module: "key=value" words between
// blanks (runs of blanks included), as module-korrel writes them and as the
// sound servers' modules take them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

using ModuleArguments = std::map<std::string, std::string, std::less<>>;

// The words of `text`; nullopt when a word has no '=' or an empty key, or a
// key repeats.
std::optional<ModuleArguments> SplitModuleArguments(std::string_view text);
