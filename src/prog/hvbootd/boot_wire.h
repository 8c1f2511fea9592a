// The boot image protocol's records on the wire. Integers are little-endian,
// IPv4 addresses four bytes in network order. A received request is read
// through BootRequest (boot_request.h), never through the struct.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint16_t kBootPort = 1283;
inline constexpr size_t kBootBlockBytes = 1024;
inline constexpr uint32_t kBootListMagic = 0xAA550003;
inline constexpr size_t kBootListEntries = 8;
inline constexpr size_t kBootNameUnits = 32;
// Image-list entry i carries this plus (i << 24): the bytes 172, 20, 1, i + 1.
inline constexpr uint32_t kBootListAddressBase = 0x010114AC;

// First-block patch: offsets inside the 1024 data bytes.
inline constexpr size_t kPatchAddressAt = 16;
inline constexpr size_t kPatchZeroAt = 20;  // two zero words
inline constexpr size_t kPatchMarkAt = 28;
inline constexpr uint32_t kPatchMark = 0x114;
inline constexpr size_t kPatchSequenceAt = 32;
inline constexpr size_t kPatchAddressAgainAt = 64;
inline constexpr size_t kPatchNameAt = 68;
inline constexpr size_t kPatchNameBytes = 16;  // 15 name bytes at most, then zero
inline constexpr uint32_t kBootSequenceFirst = 600;
inline constexpr uint32_t kBootSequenceLast = 5999;

inline constexpr size_t kBootRequestMaxBytes = 2048;

// Request types.
inline constexpr uint32_t kBootTypeBootImage = 0;
inline constexpr uint32_t kBootTypeBootImageToo = 1;
inline constexpr uint32_t kBootTypeUpdateImage = 2;
inline constexpr uint32_t kBootTypeServerInfo = 3;
inline constexpr uint32_t kBootTypeNamedFile = 5;
inline constexpr uint32_t kBootTypeImageList = 16;

#pragma pack(push, 1)
// The request's fixed fields; a type-5 request has its name from `number` on.
struct BootRequestHeader {
    uint32_t offset;
    uint32_t reserved;
    uint32_t type;
    uint32_t number;
};

struct BootBlockReply {
    uint32_t offset;   // the request's
    uint32_t size;     // the file's
    uint32_t percent;  // offset * 100 / size, low 32 bits
    uint8_t data[kBootBlockBytes];
};

struct BootEntry {
    uint16_t name[kBootNameUnits];  // UTF-16LE, zero-filled
    uint32_t address;               // network order
};

struct BootListHeader {
    uint8_t zero[12];
    uint32_t magic;  // kBootListMagic
    uint32_t count;
};

// The type-3 reply: one entry, the rest zero.
struct BootServerInfoReply {
    BootListHeader header;
    BootEntry entry;
    uint8_t zero[948];
};

// The type-16 reply: up to eight entries, unused ones zero.
struct BootImageListReply {
    BootListHeader header;
    BootEntry entries[kBootListEntries];
};
#pragma pack(pop)

inline constexpr size_t kBootRequestOffsetAt = offsetof(BootRequestHeader, offset);
inline constexpr size_t kBootRequestTypeAt = offsetof(BootRequestHeader, type);
inline constexpr size_t kBootRequestNumberAt = offsetof(BootRequestHeader, number);
inline constexpr size_t kBootRequestNameAt = offsetof(BootRequestHeader, number);
static_assert(kBootRequestOffsetAt == 0 && kBootRequestTypeAt == 8 && kBootRequestNumberAt == 12);
static_assert(sizeof(BootRequestHeader) == 16);

static_assert(offsetof(BootBlockReply, offset) == 0);
static_assert(offsetof(BootBlockReply, size) == 4);
static_assert(offsetof(BootBlockReply, percent) == 8);
static_assert(offsetof(BootBlockReply, data) == 12);
static_assert(sizeof(BootBlockReply) == 1036);

static_assert(offsetof(BootEntry, name) == 0);
static_assert(offsetof(BootEntry, address) == 64);
static_assert(sizeof(BootEntry) == 68);

static_assert(offsetof(BootListHeader, magic) == 12);
static_assert(offsetof(BootListHeader, count) == 16);
static_assert(sizeof(BootListHeader) == 20);

static_assert(offsetof(BootServerInfoReply, entry) == 20);
static_assert(offsetof(BootServerInfoReply, entry) + offsetof(BootEntry, address) == 84);
static_assert(offsetof(BootServerInfoReply, zero) == 88);
static_assert(sizeof(BootServerInfoReply) == 1036);

static_assert(offsetof(BootImageListReply, entries) == 20);
static_assert(sizeof(BootImageListReply) == 564);

static_assert(kPatchNameAt + kPatchNameBytes <= kBootBlockBytes);
