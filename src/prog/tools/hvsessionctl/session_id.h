// The station id argument of -d.
#pragma once

#include <cstdint>
#include <optional>

namespace hvsessionctl {

// The decimal number the text begins with ("12x" is 12), when it is a
// station id the bus can carry (1 to 4294967295); nullopt for 0, for a text
// that does not begin with a number and for a value out of that range.
std::optional<uint32_t> parse_session_id(const char* text);

}  // namespace hvsessionctl
