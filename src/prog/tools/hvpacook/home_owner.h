// Started as root, hvpacook works only as the owner of the home folder, so
// it never follows a user's link with root's rights.
#pragma once

#include <string>

namespace hvpacook {

// Checks that `home` is a real folder (not a link) owned by a user other
// than root whose password entry names it as home, then takes that user's
// ids and groups. On failure returns false with the reason in `error`.
bool become_home_owner(const std::string& home, std::string& error);

}  // namespace hvpacook
