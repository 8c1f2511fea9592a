#include "left_station_objects.h"

#include "kdrv/station_objects.h"
#include "session/sessions.h"
#include "sys/log.h"
#include "videodev/video_device_layout.h"

void remove_left_station_objects(Sessions* sessions) {
    // Only the sizes of the daemon's own segments: another program's segment
    // under a number that looks like a station id is not ours to remove.
    const std::vector<size_t> sizes = {kKeldLayout.segment_size, kDravLayout.segment_size};
    const auto in_use = [sessions](uint32_t station_id) {
        SessionHolder session;
        return sessions && sessions->FindByStation(station_id, session);
    };
    for (const kdrv::LeftStationObject& left : kdrv::RemoveLeftStationObjects(sizes, in_use)) {
        HV_LOG(LOG_LEVEL_INFO, "Removed the %s %d of station %u left by an earlier daemon",
               left.kind == kdrv::LeftStationObject::Kind::kSegment ? "video segment" : "station queue", left.id,
               static_cast<unsigned>(left.station_id));
    }
}
