// Start-up: a daemon that was killed (kill -9, a crash) leaves its stations'
// video segments and queues behind, the segments still owned by their last
// users. The next daemon removes those that no session of its own claims.
#pragma once

class Sessions;

// Logs each object it removes; `sessions` may be null (no session yet).
void remove_left_station_objects(Sessions* sessions);
