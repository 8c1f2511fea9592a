// The worker's settings from group "bootserver" of korrel.conf, read once at
// start: "repliespersecond", the replies one source address may get per
// second (0: no limit).
#pragma once

#include <string>

#include "keld_thread.h"

inline constexpr const char* kRepliesPerSecondKey = "repliespersecond";

KeldSettings read_keld_settings(const std::string& config_path);
