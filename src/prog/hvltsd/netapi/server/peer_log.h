// What peers of the request server can make it log again and again: each
// kind of line at most once per interval, with the count held back since, so
// that a local user cannot fill root's log and a flood of one kind never
// hides another.
#pragma once

#include <chrono>

#include "sys/log_throttle.h"

struct NetApiPeerLog {
    explicit NetApiPeerLog(std::chrono::milliseconds interval)
        : refused_connections(interval),
          refused_shares(interval),
          refused_requests(interval),
          failed_requests(interval),
          bad_frames(interval),
          idle_connections(interval),
          stalled_peers(interval) {}

    LogThrottle refused_connections;  // past the limits of all connections or of users' ones
    LogThrottle refused_shares;       // past a user's own share
    LogThrottle refused_requests;     // changing commands of peers other than root
    LogThrottle failed_requests;      // requests whose service failed
    LogThrottle bad_frames;           // connections closed on a framing error
    LogThrottle idle_connections;     // connections closed for idling
    LogThrottle stalled_peers;        // peers cut off for not reading
};
