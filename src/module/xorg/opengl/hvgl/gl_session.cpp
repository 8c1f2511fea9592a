/*
 * Finds and maps the segment named by the environment, checks that it has a usable GL area, and
 * only then fills the members. Until that succeeds, each Attach() starts again from the
 * environment, so a session set later is picked up; afterwards it returns at once. The screen size
 * is read from the shared record at each call and is 0 while unattached.
 */
#include "gl_session.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "gl_area.h"
#include "util_log.h"

namespace {

bool parse_station_key(const char* text, uint32_t& key) {
    // strtoul reports overflow only through errno and does not clear it on success, so a stale
    // value would refuse a good key.
    errno = 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value == 0 || value > UINT32_MAX) return false;
    key = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

bool GlSession::Attach() {
    if (Attached()) return true;
    const char* session = std::getenv("HV_SESSION");
    if (!session) return false;  // the hooks say so, at most once an interval
    uint32_t key = 0;
    if (!parse_station_key(session, key)) {
        if (!refusal_logged_) UTIL_LOG_ERR("HV_SESSION is not a station id");
        refusal_logged_ = true;
        return false;
    }
    VirtualDevice* device = vdev_open(key);
    void* base = device ? vdev_map(device) : nullptr;
    if (!base) {
        vdev_free(device);
        return false;
    }
    const size_t mapped = vdev_get_mapped_size(device);
    const VdevRecord* record = vdev_record_at(base, mapped);
    // One copy of what places the area: the record is shared memory.
    const uint32_t flags = record ? __atomic_load_n(&record->flags, __ATOMIC_ACQUIRE) : 0;
    const uint32_t offset = record ? __atomic_load_n(&record->extra_offset, __ATOMIC_ACQUIRE) : 0;
    const uint32_t size = record ? __atomic_load_n(&record->extra_size, __ATOMIC_ACQUIRE) : 0;
    void* area = (flags & VDEV_FLAG_EXTRA_ENABLED) && size >= kStreamAreaPictureOffset && offset != 0
                     ? vdev_region_at(base, mapped, offset, size)
                     : nullptr;
    if (!area) {
        // A segment without a GL area (a Keld device's): writing at its
        // start would overwrite the header and the rings.
        if (!refusal_logged_)
            UTIL_LOG_ERR("session %u has no GL area (flags 0x%x, %u bytes): not attached", key, flags, size);
        refusal_logged_ = true;
        // device_ is not set yet, so the destructor would not release this mapping.
        vdev_free(device);
        return false;
    }
    // Set together after the last check: Attached() looks at area_ alone, and the accessors rely
    // on record_.
    device_ = device;
    record_ = record;
    area_ = std::span(static_cast<uint8_t*>(area), size);
    return true;
}

uint32_t GlSession::ScreenWidth() const { return record_ ? __atomic_load_n(&record_->width, __ATOMIC_RELAXED) : 0; }

uint32_t GlSession::ScreenHeight() const { return record_ ? __atomic_load_n(&record_->height, __ATOMIC_RELAXED) : 0; }
