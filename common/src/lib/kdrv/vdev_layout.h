/* Layout of a session's virtual video segment: one SysV shared-memory
 * segment shared by the daemon (creator), the display driver (producer),
 * the link process, the console's screen view and hvgl (readers).
 * Every word is a little-endian 32-bit value; region offsets are word
 * indexes from the start of the segment, region sizes are in bytes. */
#pragma once

#include <assert.h>
#include <stddef.h>
#include <stdint.h>

/* Qt's keyword macro "slots" would swallow the record's field of that name
 * in a Qt source that included Qt first; it is set aside up to the end. */
#pragma push_macro("slots")
#undef slots

#ifdef __cplusplus
extern "C" {
#endif

#define VDEV_HEADER_MAGIC 0xAFFE2BE1u
#define VDEV_RECORD_MAGIC 0xAFFE15DAu
#define VDEV_HEADER_VERSION 3u
#define VDEV_RING_COUNT 4u
#define VDEV_HEADER_SIZE 900u
#define VDEV_HEADER_WORDS 225u
#define VDEV_RECORD_OFFSET 0xD0u
#define VDEV_NODE_SLOTS 5u
#define VDEV_MODE_SLOTS 63u
#define VDEV_INFO_SIZE 128u
#define VDEV_PALETTE_CHANGE_WORDS 8u

/* Large regions start on 16384-byte boundaries; the command ring starts on
 * the first one after the header. */
#define VDEV_ALIGN_WORDS 4096u
#define VDEV_FIRST_RING_WORD 4096u

/* Creation types and the flag base value each one sets. */
#define VDEV_TYPE_1 1
#define VDEV_TYPE_2 2
#define VDEV_TYPE_KELD 4
#define VDEV_TYPE_DRAV 8
#define VDEV_BASE_TYPE_1 0x40011u
#define VDEV_BASE_TYPE_2 0x20411u
#define VDEV_BASE_KELD 0x210D32u
#define VDEV_BASE_DRAV 0x10D32u
/* Readers compare the flags masked with this against the base values. */
#define VDEV_FLAGS_TYPE_MASK 0x270D33u

#define VDEV_FLAG_EXTRA_LAID_OUT 0x2000u
#define VDEV_FLAG_EXTRA_ENABLED 0x80000u
#define VDEV_FLAG_PALETTE_LAID_OUT 0x1000u
#define VDEV_FLAG_PALETTE 0x100000u
#define VDEV_FLAG_CURSOR_VALID 0x8000000u

/* Cursor event word: the producer ORs, the consumer exchanges with 0. */
#define VDEV_CURSOR_SHAPE_CHANGED 0x10000u
#define VDEV_CURSOR_MOVED 0x20000u
#define VDEV_CURSOR_SHAPE_RESEND 0x80000u
#define VDEV_CURSOR_SHOWN_MASK 0xF00u

/* Stream flags word: set by the link while it has acknowledged a stream. */
#define VDEV_STREAM_STARTED 0x2000000u

/* Command ring (ring 1) entry codes: the first payload word. */
#define VDEV_CMD_MODE 0x10002u
#define VDEV_CMD_DAMAGE 0x10020u
#define VDEV_CMD_STREAM 0x60002u

/* Value of an empty companion-device slot. */
#define VDEV_SLOT_NONE (-1)

/* Cursor data as the video device lays it out: 32 rows of 4 bytes each for
 * the image (depth 1) and for the AND mask. */
#define VDEV_CURSOR_PLANE_BYTES 128u

typedef struct VdevGlobal {
    uint32_t size_words; /* ceil(segment size / 4) */
    uint32_t magic;      /* VDEV_HEADER_MAGIC */
    uint32_t version;    /* 3 */
    uint32_t ring_count; /* 4 */
    uint32_t creator_pid;
    uint32_t zero_14;
    uint32_t created_ticks; /* times() at creation */
    uint32_t zero_1c;
    uint32_t zero_20[4];
    uint32_t link_pid;        /* written by the link process when it attaches */
    uint32_t link_cleared[3]; /* cleared by the link process when it attaches */
    uint32_t zero_40[4];
} VdevGlobal;

typedef struct VdevRing {
    uint32_t zero;
    uint32_t start;       /* word index of the first word */
    uint32_t limit;       /* an entry may start at most here */
    uint32_t end;         /* one past the last word */
    uint32_t write_index; /* producer */
    uint32_t read_index;  /* consumer */
    uint32_t written;     /* entries written */
    uint32_t read;        /* entries read */
} VdevRing;

typedef struct VdevRingPlace {
    uint32_t offset; /* words */
    uint32_t size;   /* bytes */
    uint32_t limit;  /* bytes */
} VdevRingPlace;

typedef struct VdevRecord {
    uint32_t magic;
    uint32_t flags;
    uint32_t slot_count;
    int32_t slots[VDEV_NODE_SLOTS];
    VdevRingPlace rings[VDEV_RING_COUNT];
    uint32_t fb_offset;
    uint32_t fb_size;
    uint32_t stride;
    uint32_t width;
    uint32_t height;
    uint32_t bits_per_pixel;
    uint32_t max_offset;
    uint32_t max_size;
    uint32_t max_width;
    uint32_t max_height;
    uint32_t max_bytes_per_pixel;
    uint32_t cell_map_offset;
    uint32_t cell_map_size;
    uint32_t cell_columns;
    uint32_t max_cell_columns;
    uint32_t max_cell_rows;
    uint32_t cell_size;
    uint32_t cell_map_a;
    uint32_t cell_map_b;
    uint32_t cursor_offset;
    uint32_t cursor_size;
    uint32_t cursor_row_bytes;
    uint32_t cursor_width;
    uint32_t cursor_height;
    uint32_t cursor_depth;
    uint32_t mask_offset;
    uint32_t mask_size;
    uint32_t mask_row_bytes;
    uint32_t palette_offset;
    uint32_t palette_size;
    uint32_t palette_entries;
    uint32_t palette_format;
    uint32_t extra_offset;
    uint32_t extra_size;
    uint32_t extra_count;
    uint32_t mode_count;
    uint32_t modes[VDEV_MODE_SLOTS]; /* width << 16 | height */
    uint8_t info[VDEV_INFO_SIZE];
    uint32_t aux_value;
    uint32_t state; /* 1 until a user logs in */
    uint32_t reserved_264[3];
    int32_t cursor_x;
    int32_t cursor_y;
    int32_t hot_x;
    int32_t hot_y;
    uint32_t reserved_280[2];
    uint32_t cursor_events;
    uint32_t change_counter;
    uint32_t palette_changed[VDEV_PALETTE_CHANGE_WORDS];
    uint32_t stream_flags;
} VdevRecord;

typedef struct VdevHeader {
    VdevGlobal global;
    VdevRing rings[VDEV_RING_COUNT];
    VdevRecord record;
} VdevHeader;

static_assert(sizeof(VdevGlobal) == 0x50, "global part");
static_assert(offsetof(VdevGlobal, creator_pid) == 0x10, "creator pid");
static_assert(offsetof(VdevGlobal, created_ticks) == 0x18, "creation ticks");
static_assert(offsetof(VdevGlobal, link_pid) == 0x30, "link pid");
static_assert(sizeof(VdevRing) == 32, "ring descriptor");
static_assert(sizeof(VdevRecord) == 692, "record");
static_assert(sizeof(VdevHeader) == VDEV_HEADER_SIZE, "header");
static_assert(offsetof(VdevHeader, rings) == 0x50, "rings");
static_assert(offsetof(VdevHeader, record) == VDEV_RECORD_OFFSET, "record offset");
static_assert(offsetof(VdevRecord, slots) == 0x00C, "slots");
static_assert(offsetof(VdevRecord, rings) == 0x020, "ring places");
static_assert(offsetof(VdevRecord, fb_offset) == 0x050, "frame buffer");
static_assert(offsetof(VdevRecord, stride) == 0x058, "stride");
static_assert(offsetof(VdevRecord, bits_per_pixel) == 0x064, "depth");
static_assert(offsetof(VdevRecord, max_offset) == 0x068, "maximum mode");
static_assert(offsetof(VdevRecord, max_bytes_per_pixel) == 0x078, "maximum depth");
static_assert(offsetof(VdevRecord, cell_map_offset) == 0x07C, "cell map");
static_assert(offsetof(VdevRecord, cell_size) == 0x090, "cell size");
static_assert(offsetof(VdevRecord, cursor_offset) == 0x09C, "cursor image");
static_assert(offsetof(VdevRecord, cursor_depth) == 0x0B0, "cursor depth");
static_assert(offsetof(VdevRecord, mask_offset) == 0x0B4, "cursor mask");
static_assert(offsetof(VdevRecord, palette_offset) == 0x0C0, "palette");
static_assert(offsetof(VdevRecord, palette_format) == 0x0CC, "palette format");
static_assert(offsetof(VdevRecord, extra_offset) == 0x0D0, "extra region");
static_assert(offsetof(VdevRecord, mode_count) == 0x0DC, "mode count");
static_assert(offsetof(VdevRecord, modes) == 0x0E0, "modes");
static_assert(offsetof(VdevRecord, info) == 0x1DC, "info block");
static_assert(offsetof(VdevRecord, aux_value) == 0x25C, "auxiliary value");
static_assert(offsetof(VdevRecord, state) == 0x260, "session state");
static_assert(offsetof(VdevRecord, cursor_x) == 0x270, "cursor position");
static_assert(offsetof(VdevRecord, hot_y) == 0x27C, "cursor hot spot");
static_assert(offsetof(VdevRecord, cursor_events) == 0x288, "cursor events");
static_assert(offsetof(VdevRecord, change_counter) == 0x28C, "change counter");
static_assert(offsetof(VdevRecord, palette_changed) == 0x290, "palette bitmap");
static_assert(offsetof(VdevRecord, stream_flags) == 0x2B0, "stream flags");

/* Bytes per frame-buffer row: every writer and reader of the frame buffer
 * uses this rule (rows padded to 4 bytes); the record's stride word is kept
 * for the display driver only. */
static inline uint32_t vdev_frame_pitch(uint32_t width, uint32_t bits_per_pixel) {
    return (width * (bits_per_pixel / 8u) + 3u) & ~3u;
}

/* The record's line stride: width rounded up to 16 pixels, whole bytes. */
static inline uint32_t vdev_record_stride(uint32_t width, uint32_t bits_per_pixel) {
    return ((width + 15u) & ~15u) * ((bits_per_pixel + 7u) / 8u);
}

#ifdef __cplusplus
}
#endif

#pragma pop_macro("slots")
