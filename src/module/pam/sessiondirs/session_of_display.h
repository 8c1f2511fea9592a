// The terminal session of the calling process's display, as the session
// folder modules ask for it.
#pragma once

#include <security/pam_modules.h>

#include <cstdint>

// The daemon's id of the session on DISPLAY (sent unchanged); 0 for the
// host's own display, no DISPLAY, and any failure of the daemon or the bus
// (logged by ask_daemon).
uint32_t session_of_display(pam_handle_t* pamh) noexcept;
