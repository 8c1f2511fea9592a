// What hvterminfo does once its options are read: one session list request
// to the daemon's local request server, then one output per session.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "records/identity.h"
#include "records/session_record.h"
#include "terminfo_options.h"

// The whole list of the most sessions the daemon keeps (255), not only of
// the 197 that 64 KiB would hold.
constexpr uint32_t kTermInfoBufferSize = session_list_size(kSessionNumberLast);

// Prints the sessions on `out`; nothing at all when the daemon cannot be
// asked, the request fails or the reply does not add up. `port` is the
// request server's (3581 but in tests). The exit status: always 0.
int run_terminfo(const TermInfoOptions& options, int port, FILE* out,
                 std::chrono::milliseconds reply_timeout = std::chrono::seconds(20));
