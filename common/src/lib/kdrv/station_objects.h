// A station's SysV objects outside any session: the segment under its key
// when a new session is about to make its own, and the segments and queues
// that a daemon made and left behind when it was killed.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace kdrv {

// Removes the segment under the station's key, whoever made it; whoever
// has it attached keeps the mapping, but the key no longer finds it. False
// when it stayed.
bool RemoveStationSegment(uint32_t station_id);

struct LeftStationObject {
    enum class Kind { kSegment, kQueue };
    Kind kind;
    int id;
    uint32_t station_id;
};

// Removes, by id, what a daemon of this user can have made for a station
// that `in_use` does not claim: segments that this user created under a
// station key (any key but IPC_PRIVATE) with one of `segment_sizes`, and
// queues that it created under the key of such a segment. Objects of other
// creators, sizes or keys are left alone. Answers what was removed.
std::vector<LeftStationObject> RemoveLeftStationObjects(const std::vector<size_t>& segment_sizes,
                                                        const std::function<bool(uint32_t station_id)>& in_use);

}  // namespace kdrv
