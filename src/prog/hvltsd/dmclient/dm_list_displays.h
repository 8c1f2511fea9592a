// The display manager's ListDisplays, for the daemon's checks of which
// displays run: at start, and when it comes back to the system bus.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "display_manager_client.h"

// The display texts (":N") of every display the display manager runs now.
// A display manager that is not on the bus runs none (its displays end with
// it): an empty list. None when it could not be asked or gave no answer.
// Makes a connection of its own, so it may be called from any thread.
std::optional<std::vector<std::string>> dm_list_displays_within(
    std::chrono::milliseconds reply_timeout = kDmReplyTimeout);
