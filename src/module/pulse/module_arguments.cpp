/*
 * Cuts the text at blanks in one pass; the first bad word discards all the words before it.
 */
#include "module_arguments.h"

#include <algorithm>

std::optional<ModuleArguments> SplitModuleArguments(std::string_view text) {
    ModuleArguments args;
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        const size_t end = std::min(text.find(' ', at), text.size());
        const std::string_view word = text.substr(at, end - at);
        at = end;
        // The first '=' splits the word: "a=b=c" gives "a" and "b=c", and "a=" an empty value.
        const size_t equals = word.find('=');
        if (equals == std::string_view::npos || equals == 0) return std::nullopt;
        if (!args.emplace(std::string(word.substr(0, equals)), std::string(word.substr(equals + 1))).second)
            return std::nullopt;
    }
    return args;
}
