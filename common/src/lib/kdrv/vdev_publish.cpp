// Publication: place the regions, create the segment and copy the header
// into it in one step.
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>

#include "kdrv/sysv_owned.h"
#include "kdrv/vdev_internal.h"

namespace {

constexpr uint64_t kMaxWord = UINT32_MAX;

uint64_t Words(uint32_t bytes) { return (static_cast<uint64_t>(bytes) + 3) / 4; }
uint64_t Aligned(uint64_t position) { return (position + VDEV_ALIGN_WORDS - 1) / VDEV_ALIGN_WORDS * VDEV_ALIGN_WORDS; }

// Lays the regions out in the header image; false when they do not fit the
// segment. Positions are kept in 64 bits so that no sum wraps.
class Placement {
public:
    Placement(VdevHeader& image, uint64_t segment_words)
        : image_(image), record_(image.record), segment_words_(segment_words) {}

    bool Run() {
        for (unsigned i = 0; i < VDEV_RING_COUNT; ++i) {
            if (record_.rings[i].size == 0) continue;
            uint64_t start = i == 0 ? VDEV_FIRST_RING_WORD : Aligned(position_);
            if (!Place(start, record_.rings[i].size, record_.rings[i].offset)) return false;
            DescribeRing(i, start);
        }
        if (record_.cell_map_size) {
            if (!Place(Aligned(position_), record_.cell_map_size, record_.cell_map_offset)) return false;
            record_.cell_columns =
                record_.cell_size == 0 ? 0 : (record_.width + record_.cell_size - 1) / record_.cell_size;
        }
        if (record_.cursor_size && !Place(Aligned(position_), record_.cursor_size, record_.cursor_offset)) return false;
        if (record_.mask_size && !Place(position_, record_.mask_size, record_.mask_offset)) return false;
        if (record_.palette_size && !Place(position_, record_.palette_size, record_.palette_offset)) return false;
        if (!Place(Aligned(position_), record_.fb_size, record_.fb_offset)) return false;
        if (record_.extra_size && !Place(Aligned(position_), record_.extra_size, record_.extra_offset)) return false;
        if (record_.max_size && !Place(position_, record_.max_size, record_.max_offset)) return false;
        return position_ <= segment_words_;
    }

private:
    bool Place(uint64_t start, uint32_t size, uint32_t& offset) {
        if (start > kMaxWord) return false;
        offset = static_cast<uint32_t>(start);
        position_ = start + Words(size);
        return true;
    }

    // A ring whose numbers make no sense keeps an all-zero descriptor, so
    // that no producer or consumer uses it; its region is still reserved.
    void DescribeRing(unsigned i, uint64_t start) {
        const VdevRingPlace& place = record_.rings[i];
        const uint64_t limit = start + Words(place.limit);
        const uint64_t end = start + Words(place.size);
        VdevRing& ring = image_.rings[i];
        ring = VdevRing{};
        if (place.limit > place.size || end > segment_words_ || end > kMaxWord) return;
        ring.start = static_cast<uint32_t>(start);
        ring.limit = static_cast<uint32_t>(limit);
        ring.end = static_cast<uint32_t>(end);
        ring.write_index = ring.start;
        ring.read_index = ring.start;
    }

    VdevHeader& image_;
    VdevRecord& record_;
    uint64_t segment_words_;
    uint64_t position_ = VDEV_HEADER_WORDS;
};

// An adopted segment keeps what its last user wrote. Readers find nothing
// of it through the new header but the regions it places; a ring's old
// bytes lie outside its fresh read and write indices, so they stay.
void ClearVisibleRegions(uint8_t* base, const VdevHeader& image) {
    memset(base, 0, VDEV_HEADER_WORDS * 4);
    const VdevRecord& record = image.record;
    const auto clear = [base](uint32_t offset, uint32_t size) {
        if (size) memset(base + uint64_t{offset} * 4, 0, size);
    };
    clear(record.cell_map_offset, record.cell_map_size);
    clear(record.cursor_offset, record.cursor_size);
    clear(record.mask_offset, record.mask_size);
    clear(record.palette_offset, record.palette_size);
    clear(record.fb_offset, record.fb_size);
    clear(record.extra_offset, record.extra_size);
    clear(record.max_offset, record.max_size);
}

}  // namespace

extern "C" int vdev_commit(VirtualDevice* dev) {
    if (!dev || !dev->builder) return 1;
    // Key 0 is IPC_PRIVATE: nobody could find the segment again.
    if (dev->key == 0) return 1;

    // Placed on a copy, and before the segment exists, so that a layout that
    // does not fit leaves neither a changed builder nor an orphan segment.
    VdevHeader image = *dev->builder;
    if (!Placement(image, Words(dev->size)).Run()) return 1;

    bool created = false;
    const int id = kdrv::CreateOwnedSegment(static_cast<key_t>(dev->key), dev->size, 0600, &created);
    if (id < 0) return 1;
    void* base = shmat(id, nullptr, 0);
    if (base == reinterpret_cast<void*>(-1)) {
        // An empty segment under the key would pass for a published one;
        // one adopted from an earlier commit stays for those using it.
        if (created) shmctl(id, IPC_RMID, nullptr);
        return 1;
    }
    // A new segment is zero already: filling it would only make the kernel
    // back every page of it.
    if (!created) ClearVisibleRegions(static_cast<uint8_t*>(base), image);
    memcpy(base, &image, sizeof image);
    shmdt(base);

    dev->segment_id = id;
    free(dev->builder);
    dev->builder = nullptr;
    return 0;
}
