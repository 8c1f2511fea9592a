// Building a video device's header and the setters of its record.
#include <sys/times.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "kdrv/vdev_internal.h"

namespace kdrv {

// Allocates the private device record and its zeroed header image, then fills that image field by
// field until vdev_commit copies it into a segment. Most setters ask WritableRecord where to
// write, so the same call edits the image before publication and the shared record once a segment
// is attached. They store sizes and dimensions only; region offsets and ring descriptors are
// worked out by vdev_commit. Between commit, which frees the image, and mapping there is no
// target, and those setters do nothing. Name and key live in the device record alone.
VirtualDevice* NewDevice(uint32_t size) {
    auto* dev = static_cast<VirtualDevice*>(calloc(1, sizeof(VirtualDevice)));
    if (!dev) return nullptr;
    dev->name = strdup("0");
    if (!dev->name) {
        free(dev);
        return nullptr;
    }
    dev->segment_id = -1;
    dev->descriptor = -1;
    dev->size = size;
    dev->slots[0] = 0;
    for (unsigned i = 1; i < VDEV_NODE_SLOTS; ++i) dev->slots[i] = VDEV_SLOT_NONE;
    return dev;
}

// Needs a non-null device, but name and builder may be null. It neither detaches base nor removes
// the segment, so a mapped device must be unmapped first.
void FreeDevice(VirtualDevice* dev) {
    free(dev->name);
    free(dev->builder);
    free(dev);
}

}  // namespace kdrv

namespace {

// 0 can stand for an unknown type because none of the base values is 0.
uint32_t TypeBaseFlags(int type) {
    switch (type) {
    case VDEV_TYPE_1: return VDEV_BASE_TYPE_1;
    case VDEV_TYPE_2: return VDEV_BASE_TYPE_2;
    case VDEV_TYPE_KELD: return VDEV_BASE_KELD;
    case VDEV_TYPE_DRAV: return VDEV_BASE_DRAV;
    default: return 0;
    }
}

// The sum is taken in 64 bits: for 0xFFFFFFFF and unit 4 it gives 0x40000000, where a 32-bit sum
// would wrap and give 0.
uint32_t CeilDiv(uint64_t value, uint32_t unit) { return static_cast<uint32_t>((value + unit - 1) / unit); }

// The record the setters write: the attached segment's, else the image's.
// It lies where vdev_create put it: the ring count in the segment is its
// owner's to write and says nothing about where root may write.
VdevRecord* WritableRecord(VirtualDevice* dev) {
    if (!dev) return nullptr;
    if (!dev->base) return dev->builder ? &dev->builder->record : nullptr;
    // A segment shorter than the whole header has no complete record, so the setters skip it
    // instead of writing past the mapping.
    if (dev->mapped_size < sizeof(VdevHeader)) return nullptr;
    return &static_cast<VdevHeader*>(dev->base)->record;
}

}  // namespace

extern "C" {

VirtualDevice* vdev_create(int type, uint32_t size) {
    // The type is checked before anything is allocated, so a refusal has nothing to undo.
    const uint32_t base_flags = TypeBaseFlags(type);
    if (base_flags == 0) return nullptr;
    VirtualDevice* dev = kdrv::NewDevice(size);
    if (!dev) return nullptr;
    dev->builder = static_cast<VdevHeader*>(calloc(1, sizeof(VdevHeader)));
    if (!dev->builder) {
        kdrv::FreeDevice(dev);
        return nullptr;
    }
    tms ignored{};
    VdevGlobal& global = dev->builder->global;
    // Rounded up to whole words: 10 bytes count as 3.
    global.size_words = CeilDiv(size, 4);
    global.magic = VDEV_HEADER_MAGIC;
    global.version = VDEV_HEADER_VERSION;
    global.ring_count = VDEV_RING_COUNT;
    global.creator_pid = static_cast<uint32_t>(getpid());
    global.created_ticks = static_cast<uint32_t>(times(&ignored));

    VdevRecord& record = dev->builder->record;
    record.magic = VDEV_RECORD_MAGIC;
    record.flags = base_flags;
    record.slot_count = VDEV_NODE_SLOTS;
    // The image starts with the device's own slot values, 0 in slot 0 and VDEV_SLOT_NONE in the
    // rest; vdev_set_node_slot keeps both copies equal.
    memcpy(record.slots, dev->slots, sizeof record.slots);
    return dev;
}

void vdev_set_node_slot(VirtualDevice* dev, int slot, int32_t id) {
    // Slot 0 cannot be set. Once commit has freed the builder the call is ignored, so the ids kept
    // for the release stay those that were published.
    if (!dev || !dev->builder || slot < 1 || slot >= static_cast<int>(VDEV_NODE_SLOTS)) return;
    dev->slots[slot] = id;
    dev->builder->record.slots[slot] = id;
}

void vdev_set_name(VirtualDevice* dev, const char* name) {
    if (!dev || !name) return;
    // Copied before the old name is freed, so a failed allocation keeps the old name and passing
    // the device's own name works.
    char* copy = strdup(name);
    if (!copy) return;
    free(dev->name);
    dev->name = copy;
}

void vdev_set_id(VirtualDevice* dev, uint32_t key) {
    // Goes into the device only; vdev_commit uses it as the segment key and refuses 0.
    if (dev) dev->key = key;
}

void vdev_set_ring(VirtualDevice* dev, int ring, uint32_t size, uint32_t limit) {
    VdevRecord* record = WritableRecord(dev);
    if (!record || ring < 1 || ring > static_cast<int>(VDEV_RING_COUNT)) return;
    // Rings count from 1, the array from 0. Both values are bytes; commit turns them into word
    // indexes, and a limit above the size leaves that ring's descriptor zero.
    record->rings[ring - 1].size = size;
    record->rings[ring - 1].limit = limit;
}

void vdev_set_framebuffer(VirtualDevice* dev, uint32_t size, uint32_t width, uint32_t height, uint32_t bits_per_pixel) {
    VdevRecord* record = WritableRecord(dev);
    if (!record) return;
    record->fb_size = size;
    record->width = width;
    record->height = height;
    record->bits_per_pixel = bits_per_pixel;
    // Width 1366 at 24 bits rounds up to 1376 pixels of 3 bytes, 4128 in all, while
    // vdev_frame_pitch gives 4100 for the same row.
    record->stride = vdev_record_stride(width, bits_per_pixel);
}

void vdev_set_max_mode(VirtualDevice* dev, uint32_t size, uint32_t width, uint32_t height, uint32_t bytes_per_pixel) {
    VdevRecord* record = WritableRecord(dev);
    if (!record) return;
    record->max_size = size;
    record->max_width = width;
    record->max_height = height;
    record->max_bytes_per_pixel = bytes_per_pixel;
}

void vdev_set_extra_memory(VirtualDevice* dev, uint32_t size) {
    VdevRecord* record = WritableRecord(dev);
    if (!record) return;
    record->extra_size = size;
    record->flags |= VDEV_FLAG_EXTRA_LAID_OUT;
}

void vdev_enable_extra_memory(VirtualDevice* dev, int count) {
    VdevRecord* record = WritableRecord(dev);
    if (!record) return;
    // vdev_set_extra_memory must come first, since it sets the flag tested here. Without it, or
    // with a count of 0 or less, the call switches the extra memory off.
    if (count > 0 && (record->flags & VDEV_FLAG_EXTRA_LAID_OUT)) {
        record->extra_count = static_cast<uint32_t>(count);
        record->flags |= VDEV_FLAG_EXTRA_ENABLED;
    } else {
        record->extra_count = 0;
        record->flags &= ~VDEV_FLAG_EXTRA_ENABLED;
    }
}

void vdev_set_cell_map(VirtualDevice* dev, uint32_t size, uint32_t max_columns, uint32_t max_rows, uint32_t value_a,
                       uint32_t value_b, uint32_t cell_size) {
    VdevRecord* record = WritableRecord(dev);
    if (!record) return;
    // The current column count is not set here: commit derives it from the frame-buffer width and
    // cell_size, rounding up.
    record->cell_map_size = size;
    record->max_cell_columns = max_columns;
    record->max_cell_rows = max_rows;
    record->cell_map_a = value_a;
    record->cell_map_b = value_b;
    record->cell_size = cell_size;
}

void vdev_set_cursor(VirtualDevice* dev, uint32_t image_size, uint32_t mask_size, uint32_t width, uint32_t height,
                     uint32_t depth) {
    VdevRecord* record = WritableRecord(dev);
    if (!record) return;
    record->cursor_size = image_size;
    record->mask_size = mask_size;
    record->cursor_width = width;
    record->cursor_height = height;
    record->cursor_depth = depth;
    // Image rows take depth bits per pixel and mask rows one, both rounded up to whole bytes:
    // width 33 at depth 1 needs 5.
    record->cursor_row_bytes = CeilDiv(static_cast<uint64_t>(width) * depth, 8);
    record->mask_row_bytes = CeilDiv(width, 8);
}

void vdev_set_palette(VirtualDevice* dev, uint32_t size, uint32_t entries, uint32_t format) {
    VdevRecord* record = WritableRecord(dev);
    if (!record) return;
    record->palette_size = size;
    record->palette_entries = entries;
    record->palette_format = format;
    record->flags |= VDEV_FLAG_PALETTE_LAID_OUT | VDEV_FLAG_PALETTE;
}

void vdev_add_mode(VirtualDevice* dev, int index, int width, int height) {
    VdevRecord* record = WritableRecord(dev);
    if (!record || index < 1 || index > static_cast<int>(VDEV_MODE_SLOTS) || width <= 0 || height <= 0) return;
    // Width fills the upper half and height the lower: 1024 by 768 becomes 0x04000300.
    record->modes[index - 1] = (static_cast<uint32_t>(width) << 16) | static_cast<uint32_t>(height);
    // The count follows the highest index used and never shrinks. Starting a fresh header with
    // index 5 gives a count of 5 with four zero entries before it.
    if (record->mode_count < static_cast<uint32_t>(index)) record->mode_count = static_cast<uint32_t>(index);
}

void vdev_set_aux_value(VirtualDevice* dev, uint16_t value) {
    VdevRecord* record = WritableRecord(dev);
    if (record) record->aux_value = value;
}

void vdev_set_info(VirtualDevice* dev, const uint8_t info[VDEV_INFO_SIZE]) {
    VdevRecord* record = WritableRecord(dev);
    // Copies exactly VDEV_INFO_SIZE bytes; the array parameter is really a pointer, so the caller
    // must supply that many.
    if (record && info) memcpy(record->info, info, VDEV_INFO_SIZE);
}

void vdev_set_state(VirtualDevice* dev, uint32_t value) {
    VdevRecord* record = WritableRecord(dev);
    if (record) record->state = value;
}

// The string belongs to the device: the pointer is stale after a successful vdev_set_name or once
// the device is freed.
const char* vdev_get_name(const VirtualDevice* dev) { return dev ? dev->name : nullptr; }
uint32_t vdev_get_key(const VirtualDevice* dev) { return dev ? dev->key : 0; }
int vdev_get_segment_id(const VirtualDevice* dev) { return dev ? dev->segment_id : -1; }
void* vdev_get_base(const VirtualDevice* dev) { return dev ? dev->base : nullptr; }
size_t vdev_get_mapped_size(const VirtualDevice* dev) { return dev ? dev->mapped_size : 0; }

}  // extern "C"
