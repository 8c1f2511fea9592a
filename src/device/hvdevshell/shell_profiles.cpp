/*
 * Copies the few profile values the shell needs out of raw device-library records, and looks up
 * the selected server group. read_profiles fills the caller's groups, which selected_group_servers
 * then searches, so it has to run first. A failed read shows up as zeros or an empty list, not as
 * an error.
 */
#include "shell_profiles.h"

#include <algorithm>
#include <cstring>

namespace hvdevshell {

namespace {

// Copied byte by byte, since an offset into a byte record need not be aligned for a 32-bit load.
uint32_t u32_at(const unsigned char* record, std::size_t offset) {
    uint32_t value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

std::string bounded_name(const char* text) { return std::string(text, strnlen(text, kServerNameSize - 1)); }

}  // namespace

ShellProfiles read_profiles(hv_server_groups& groups) {
    ShellProfiles profiles;
    unsigned char record[kDevlibRecordSize] = {};
    if (get_device_profile("device0", record) == 0) profiles.blank_delay = u32_at(record, kDeviceBlankDelayOffset);
    // Cleared before the read, so that a failed one leaves a group count of zero and no servers.
    std::memset(&groups, 0, sizeof groups);
    std::memset(record, 0, sizeof record);
    if (get_connection_profile("conn0", record, &groups) == 0) profiles.auto_connect = u32_at(record, 0) != 0;
    // The buffer is shared by the three reads; clearing it keeps bytes of the previous profile
    // from passing as values of this one.
    std::memset(record, 0, sizeof record);
    if (get_wyx_profile("profile0", record) == 0) {
        profiles.width = u32_at(record, kProfileScreenOffset);
        profiles.height = u32_at(record, kProfileScreenOffset + 4);
        profiles.depth = u32_at(record, kProfileScreenOffset + 8);
    }
    return profiles;
}

std::vector<std::string> selected_group_servers(const hv_server_groups& groups) {
    const std::string selected = bounded_name(groups.selected);
    const uint32_t count = std::min<uint32_t>(groups.group_count, kServerGroupsMax);
    for (uint32_t g = 0; g < count; ++g) {
        const hv_server_group& group = groups.groups[g];
        // The first match decides even when its list is empty; later groups of the same name are
        // not looked at.
        if (bounded_name(group.name) != selected) continue;
        std::vector<std::string> servers;
        const uint32_t servers_count = std::min<uint32_t>(group.server_count, kGroupServersMax);
        for (uint32_t s = 0; s < servers_count; ++s) servers.push_back(bounded_name(group.servers[s]));
        return servers;
    }
    return {};
}

}  // namespace hvdevshell
