// The device's profiles as the shell uses them, read through the device
// library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hv_devlib.h"

namespace hvdevshell {

struct ShellProfiles {
    uint32_t blank_delay = 0;  // minutes, 0: never blank
    bool auto_connect = false;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
};

// Reads "device0", "conn0" (its groups into `groups`) and "profile0"; a
// profile that cannot be read leaves its values at zero.
ShellProfiles read_profiles(hv_server_groups& groups);

// The servers of the selected group: the first group whose name matches;
// empty when none does. Names and counts the library wrote are bounded here.
std::vector<std::string> selected_group_servers(const hv_server_groups& groups);

}  // namespace hvdevshell
