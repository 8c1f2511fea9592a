// The display number inside an X display name such as "host:3.1", as the
// terminal service reads it from its callers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Lenient form: the number after the first ':' up to the last '.' behind it
// (or the end). nullopt without ':' or with an empty number.
std::optional<int32_t> display_number_of(std::string_view screen_id);

// Strict form: the name needs both the ':' and a '.' behind it.
std::optional<int32_t> display_number_of_screen(std::string_view screen_id);
