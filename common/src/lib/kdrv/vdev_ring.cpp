// Ring entries: a length word, then the payload padded to whole words.
// The other side of a ring is another process that may be broken or
// hostile, so every index and length read from the segment is checked.
#include "kdrv/vdev_ring.h"

#include <cstring>

#include "kdrv/vdev.h"

namespace {

uint32_t Load(const uint32_t& word) { return __atomic_load_n(&word, __ATOMIC_ACQUIRE); }
void Store(uint32_t& word, uint32_t value) { __atomic_store_n(&word, value, __ATOMIC_RELEASE); }
uint64_t PayloadWords(uint32_t length) { return (static_cast<uint64_t>(length) + 3) / 4; }

// The ring's bounds, copied once from the shared descriptor and checked;
// only the copy is used afterwards.
struct RingView {
    VdevRing* ring = nullptr;   // for the indexes and counts
    uint32_t* words = nullptr;  // the segment as words
    uint32_t start = 0;
    uint32_t limit = 0;
    uint32_t end = 0;

    bool Holds(uint32_t index) const { return index >= start && index <= limit; }
    // Where the entry after one at `index` with `length` bytes starts.
    uint32_t Next(uint32_t index, uint32_t length) const {
        const uint64_t next = index + 1 + PayloadWords(length);
        return next > limit ? start : static_cast<uint32_t>(next);
    }
    bool Fits(uint32_t index, uint32_t length) const { return index + 1 + PayloadWords(length) <= end; }
};

bool View(void* base, size_t mapped_size, int ring, RingView& view) {
    VdevHeader* header = vdev_header_at(base, mapped_size);
    if (!header || ring < 1 || ring > static_cast<int>(VDEV_RING_COUNT) || mapped_size < sizeof(VdevHeader))
        return false;
    VdevRing* r = &header->rings[ring - 1];
    view.start = Load(r->start);
    view.limit = Load(r->limit);
    view.end = Load(r->end);
    if (view.start < VDEV_HEADER_WORDS || view.start > view.limit || view.limit > view.end ||
        uint64_t{view.end} * 4 > mapped_size)
        return false;
    view.ring = r;
    view.words = static_cast<uint32_t*>(base);
    return true;
}

}  // namespace

extern "C" {

VdevRingResult vdev_ring_push(void* base, size_t mapped_size, int ring, const void* payload, uint32_t length) {
    RingView view;
    if (!View(base, mapped_size, ring, view) || (length && !payload)) return VDEV_RING_CORRUPT;
    VdevRing& r = *view.ring;
    const uint32_t write = r.write_index;
    const uint32_t read = Load(r.read_index);
    const uint32_t written = r.written;
    const uint32_t taken = Load(r.read);
    if (!view.Holds(write) || !view.Holds(read) || !view.Fits(write, length)) return VDEV_RING_CORRUPT;
    if (written != taken || write != read) {
        // Unread entries run from the read index up to the write index.
        if (write == read) return VDEV_RING_FULL;
        if (write < read && write + 1 + PayloadWords(length) > read) return VDEV_RING_FULL;
    }
    uint32_t* entry = view.words + write;
    const uint64_t padded = PayloadWords(length) * 4;
    memset(entry + 1, 0, padded);
    if (length) memcpy(entry + 1, payload, length);
    entry[0] = length;
    Store(r.write_index, view.Next(write, length));
    Store(r.written, written + 1);
    return VDEV_RING_DONE;
}

int vdev_ring_pending(void* base, size_t mapped_size, int ring) {
    RingView view;
    if (!View(base, mapped_size, ring, view)) return -1;
    const VdevRing& r = *view.ring;
    return Load(r.read_index) != Load(r.write_index) || Load(r.read) != Load(r.written);
}

VdevRingResult vdev_ring_take(void* base, size_t mapped_size, int ring, void* payload, uint32_t capacity,
                              uint32_t* length) {
    RingView view;
    if (!View(base, mapped_size, ring, view)) return VDEV_RING_CORRUPT;
    VdevRing& r = *view.ring;
    const uint32_t read = r.read_index;
    const uint32_t write = Load(r.write_index);
    const uint32_t taken = r.read;
    if (read == write && taken == Load(r.written)) return VDEV_RING_EMPTY;
    if (!view.Holds(read) || !view.Holds(write)) return VDEV_RING_CORRUPT;
    const uint32_t size = Load(view.words[read]);
    if (!view.Fits(read, size)) return VDEV_RING_CORRUPT;
    if (payload && capacity) memcpy(payload, view.words + read + 1, size < capacity ? size : capacity);
    if (length) *length = size;
    Store(r.read_index, view.Next(read, size));
    Store(r.read, taken + 1);
    return VDEV_RING_DONE;
}

VdevRingResult vdev_ring_drop_pending(void* base, size_t mapped_size, int ring) {
    RingView view;
    if (!View(base, mapped_size, ring, view)) return VDEV_RING_CORRUPT;
    VdevRing& r = *view.ring;
    const uint32_t write = Load(r.write_index);
    const uint32_t written = Load(r.written);
    if (!view.Holds(write)) return VDEV_RING_CORRUPT;
    Store(r.read_index, write);
    Store(r.read, written);
    return VDEV_RING_DONE;
}

}  // extern "C"
