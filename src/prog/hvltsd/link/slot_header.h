// The device link's framing: every message on the device socket is a
// 12-byte SlotHeader followed by its body. The device side uses the same
// definitions, so this header has no dependency beyond the C++ library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

constexpr uint16_t kDeviceLinkPort = 27605;

struct SlotHeader {
    uint32_t length;  // body bytes that follow, as transmitted (after protection)
    uint16_t flags;   // the server writes kServerHeaderFlags; ignored on receipt
    uint16_t slot;    // kControlSlot or a data slot id
    uint32_t number;  // the server writes 0; ignored on receipt
};
static_assert(sizeof(SlotHeader) == 12);
static_assert(offsetof(SlotHeader, length) == 0);
static_assert(offsetof(SlotHeader, flags) == 4);
static_assert(offsetof(SlotHeader, slot) == 6);
static_assert(offsetof(SlotHeader, number) == 8);

constexpr size_t kSlotHeaderSize = sizeof(SlotHeader);
constexpr uint16_t kControlSlot = 0xFAFA;
constexpr uint16_t kInactiveSlot = 0xFFFF;
constexpr uint16_t kServerHeaderFlags = 2;

// Receive limits: bodies up to kReceiveStackBody bytes go to a stack buffer,
// bodies above kMaxReceiveBody end the link.
constexpr uint32_t kReceiveStackBody = 1500;
constexpr uint32_t kMaxReceiveBody = 0x20000;
// Protected sends up to this many body bytes use a stack buffer.
constexpr uint32_t kProtectedSendStackBody = 3980;

// Flags of a slot table entry.
constexpr uint16_t kSlotPresent = 0x1;
constexpr uint16_t kSlotProtected = 0x100;
constexpr uint16_t kSlotCipherMask = 0x600;
constexpr int kSlotCipherShift = 9;
// The bits of a descriptor channel's mode word that the server keeps.
constexpr uint16_t kChannelModeKept = 0x700;

inline int SlotCipherIndex(uint16_t flags) { return (flags & kSlotCipherMask) >> kSlotCipherShift; }

// The channel list of the client descriptor.
constexpr size_t kDescriptorChannelCountOffset = 22;
constexpr size_t kDescriptorChannelListOffset = 24;
constexpr size_t kDescriptorChannelEntrySize = 16;
constexpr size_t kDescriptorMaxChannels = 20;
constexpr size_t kChannelNameOffset = 0;
constexpr size_t kChannelNameSize = 8;
constexpr size_t kChannelVersionHighOffset = 10;
constexpr size_t kChannelVersionLowOffset = 12;
constexpr size_t kChannelModeOffset = 14;

// The server's channel roles, in table order; a data slot's id is the
// position of its channel in the device's descriptor.
enum class ChannelRole : int { Control = 0, Audio, Video, Input, Usb, Stream, Kite };
constexpr size_t kChannelRoleCount = 7;

// Blank-padded names of the data roles, indexed by role (control has none).
constexpr std::array<const char*, kChannelRoleCount> kChannelNames = {
    nullptr, "HTSAUDIO", "MRVCARD ", "VIRTHID ", "HTSXHCI ", "HTSAVST ", "HTSKITE ",
};

struct SlotEntry {
    uint16_t id = kInactiveSlot;
    uint16_t flags = 0;
};

struct SlotTable {
    std::array<SlotEntry, kChannelRoleCount> roles{};
    uint32_t usb_version = 0;  // (u16 at entry offset 10) << 16 | (u16 at entry offset 12) of "HTSXHCI "

    SlotTable() { roles[0] = {kControlSlot, kSlotPresent}; }

    SlotEntry& operator[](ChannelRole role) { return roles[static_cast<size_t>(role)]; }
    const SlotEntry& operator[](ChannelRole role) const { return roles[static_cast<size_t>(role)]; }

    // The active role that holds `slot`, searched in table order. Inactive
    // roles keep the id 0xFFFF, which must never match a message.
    const SlotEntry* Find(uint16_t slot, ChannelRole* role_out = nullptr) const {
        for (size_t i = 0; i < roles.size(); ++i) {
            if (roles[i].id == slot && (roles[i].flags & kSlotPresent)) {
                if (role_out) *role_out = static_cast<ChannelRole>(i);
                return &roles[i];
            }
        }
        return nullptr;
    }
};

// Little-endian reads and writes of header fields through a byte span.
inline SlotHeader DecodeSlotHeader(std::span<const uint8_t, kSlotHeaderSize> bytes) {
    auto u16 = [&](size_t at) { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); };
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
               static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
    };
    return {u32(0), u16(4), u16(6), u32(8)};
}

inline void EncodeSlotHeader(const SlotHeader& header, std::span<uint8_t, kSlotHeaderSize> bytes) {
    auto put16 = [&](size_t at, uint16_t v) {
        bytes[at] = static_cast<uint8_t>(v);
        bytes[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(0, header.length);
    put16(4, header.flags);
    put16(6, header.slot);
    put32(8, header.number);
}
