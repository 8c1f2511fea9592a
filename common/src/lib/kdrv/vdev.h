/* A session's virtual video device: build the header in private memory,
 * publish it into a SysV segment keyed by the station id, and open, map
 * and remove it again. Plain functions over a record owned by the caller;
 * failures are reported by null or non-zero results, nothing is logged. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kdrv/vdev_layout.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VirtualDevice VirtualDevice;

/* Type 1, 2, 4 or 8 and the segment size in bytes; null otherwise. */
VirtualDevice* vdev_create(int type, uint32_t size);

/* Setters write into the attached segment when mapped, else into the
 * header being built; with neither, and on a null device, they do nothing. */
void vdev_set_name(VirtualDevice* dev, const char* name);
void vdev_set_id(VirtualDevice* dev, uint32_t key);
void vdev_set_ring(VirtualDevice* dev, int ring, uint32_t size, uint32_t limit);
void vdev_set_framebuffer(VirtualDevice* dev, uint32_t size, uint32_t width, uint32_t height, uint32_t bits_per_pixel);
void vdev_set_max_mode(VirtualDevice* dev, uint32_t size, uint32_t width, uint32_t height, uint32_t bytes_per_pixel);
void vdev_set_extra_memory(VirtualDevice* dev, uint32_t size);
void vdev_enable_extra_memory(VirtualDevice* dev, int count);
void vdev_set_cell_map(VirtualDevice* dev, uint32_t size, uint32_t max_columns, uint32_t max_rows, uint32_t value_a,
                       uint32_t value_b, uint32_t cell_size);
void vdev_set_cursor(VirtualDevice* dev, uint32_t image_size, uint32_t mask_size, uint32_t width, uint32_t height,
                     uint32_t depth);
void vdev_set_palette(VirtualDevice* dev, uint32_t size, uint32_t entries, uint32_t format);
void vdev_add_mode(VirtualDevice* dev, int index, int width, int height);
void vdev_set_aux_value(VirtualDevice* dev, uint16_t value);
void vdev_set_info(VirtualDevice* dev, const uint8_t info[VDEV_INFO_SIZE]);
void vdev_set_state(VirtualDevice* dev, uint32_t value);
/* Records a companion device (slots 1 and 2: input devices, 3: a sound
 * device, 4: kept but never destroyed) while the header is being built; the
 * device keeps its own copy for the release. */
void vdev_set_node_slot(VirtualDevice* dev, int slot, int32_t id);

/* Creates the segment (or adopts this user's own, idle one that nobody
 * else owns or can reach) and publishes the header: 0 on success, 1 on
 * failure (the header being built is kept). */
int vdev_commit(VirtualDevice* dev);

/* A device for an existing segment with this key; null when there is none. */
VirtualDevice* vdev_open(uint32_t key);
/* Attaches once, read-write; later calls return the same base. */
void* vdev_map(VirtualDevice* dev);
void vdev_unmap(VirtualDevice* dev);
/* Unmaps and frees the device; the segment stays. */
void vdev_free(VirtualDevice* dev);
/* Marks the segment for removal, unmaps and frees the device. */
void vdev_destroy(VirtualDevice* dev);
/* Removes the segment by the id this device created or opened it with,
 * destroys the companion devices recorded with vdev_set_node_slot and frees
 * the device. Nothing is read from the segment: its owner may have written
 * anything there. Answers how many of node slots 1 to 3 held an id. */
int vdev_release(VirtualDevice* dev);

const char* vdev_get_name(const VirtualDevice* dev);
uint32_t vdev_get_key(const VirtualDevice* dev);
/* SysV id of the segment, -1 while unpublished (0 is a valid id). */
int vdev_get_segment_id(const VirtualDevice* dev);
void* vdev_get_base(const VirtualDevice* dev);
/* Bytes attached at the base; 0 while unmapped. */
size_t vdev_get_mapped_size(const VirtualDevice* dev);

/* Reader view of a mapped segment. Each accessor checks the bounds against
 * the attached size and answers null when the segment does not hold it. */
VdevHeader* vdev_header_at(void* base, size_t mapped_size);
VdevRecord* vdev_record_at(void* base, size_t mapped_size);
void* vdev_region_at(void* base, size_t mapped_size, uint32_t offset_words, uint32_t size_bytes);

typedef enum VdevCheck {
    VDEV_CHECK_OK = 0,
    VDEV_CHECK_BAD_HEADER = 1,   /* no segment header or wrong magic */
    VDEV_CHECK_BAD_RECORD = 2,   /* record missing or wrong magic */
    VDEV_CHECK_INCOMPATIBLE = 3, /* neither a Keld nor a Drav video device */
    VDEV_CHECK_WRONG_MODE = 4    /* current mode differs from the expected one */
} VdevCheck;

/* The checks a station link makes before it uses a segment. */
VdevCheck vdev_check_header(void* base, size_t mapped_size);
VdevCheck vdev_check_station_record(void* base, size_t mapped_size, uint32_t width, uint32_t height,
                                    uint32_t bits_per_pixel);

#ifdef __cplusplus
}
#endif
