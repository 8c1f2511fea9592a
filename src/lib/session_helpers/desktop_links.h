// Points a user's openbox and tint2 configuration at the shared kiosk files.
#pragma once

constexpr const char* kSharedOpenboxConfig = "/usr/share/halvermoot/openbox.conf";
constexpr const char* kSharedTint2Config = "/usr/share/halvermoot/tint2.conf";

// 1 on success, 0 on any failure (unknown user, a system account of uid 999
// or below, no home, a path in the way that is neither file nor folder).
// The work in the home is done by a child process with the user's rights, so
// a link the user planted never makes root touch anything outside it.
int setup_desktop_links(const char* user_name);
