/* Entries of the segment's rings. One producer and one consumer per ring;
 * each side writes only its own index and count. Every index read from the
 * segment is checked against the ring's bounds before it is used. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum VdevRingResult {
    VDEV_RING_CORRUPT = -1, /* bad ring number, descriptor, index or length */
    VDEV_RING_EMPTY = 0,    /* take: nothing pending */
    VDEV_RING_DONE = 1,     /* push: written; take: one entry taken */
    VDEV_RING_FULL = 2      /* push: the entry would overwrite unread entries */
} VdevRingResult;

/* Producer: appends one entry of length bytes to ring 1-4. */
VdevRingResult vdev_ring_push(void* base, size_t mapped_size, int ring, const void* payload, uint32_t length);

/* Consumer: takes the oldest pending entry, copies at most capacity bytes of
 * its payload and stores the full payload length. */
VdevRingResult vdev_ring_take(void* base, size_t mapped_size, int ring, void* payload, uint32_t capacity,
                              uint32_t* length);

/* Consumer: skips every pending entry (after a corrupt one) by taking the
 * producer's write index and count; VDEV_RING_CORRUPT when the ring's
 * descriptor or write index is unusable. */
VdevRingResult vdev_ring_drop_pending(void* base, size_t mapped_size, int ring);

/* 1 when an entry is pending, 0 when not, -1 for a bad ring. */
int vdev_ring_pending(void* base, size_t mapped_size, int ring);

#ifdef __cplusplus
}
#endif
