// The server's side of the device link's framing: the channel roles, the
// slot table that maps them to the device's slot ids, and the limits of the
// framed reads and writes. The frame header and the client descriptor are
// the shared wire records of linkwire.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "linkwire/byte_io.h"
#include "linkwire/client_descriptor.h"
#include "linkwire/slot_header.h"

using linkwire::kControlSlot;
using linkwire::kSlotHeaderSize;
using linkwire::SlotHeader;

constexpr uint16_t kInactiveSlot = 0xFFFF;
constexpr uint16_t kServerHeaderFlags = linkwire::kSlotHeaderFlags;

// Receive limits: bodies up to kReceiveStackBody bytes go to a stack buffer,
// bodies above kMaxReceiveBody end the link.
constexpr uint32_t kReceiveStackBody = 1500;
constexpr uint32_t kMaxReceiveBody = 0x20000;
// Protected sends up to this many body bytes use a stack buffer.
constexpr uint32_t kProtectedSendStackBody = 3980;

// Flags of a slot table entry.
constexpr uint16_t kSlotPresent = 0x1;
constexpr uint16_t kSlotProtected = linkwire::kModeSendProtected;
constexpr int kSlotCipherShift = linkwire::kModeCipherIndexShift;
constexpr uint16_t kSlotCipherMask = 0x3 << kSlotCipherShift;
// The bits of a descriptor channel's mode word that the server keeps.
constexpr uint16_t kChannelModeKept = 0x700;

inline int SlotCipherIndex(uint16_t flags) { return (flags & kSlotCipherMask) >> kSlotCipherShift; }

// The channel list of the client descriptor, as the server reads it.
constexpr size_t kDescriptorChannelCountOffset = offsetof(linkwire::ClientDescriptor, channel_count);
constexpr size_t kDescriptorChannelListOffset = offsetof(linkwire::ClientDescriptor, channels);
constexpr size_t kDescriptorChannelEntrySize = sizeof(linkwire::ChannelEntry);
constexpr size_t kDescriptorMaxChannels = linkwire::kMaxChannels;
constexpr size_t kChannelNameOffset = offsetof(linkwire::ChannelEntry, name);
constexpr size_t kChannelNameSize = sizeof(linkwire::ChannelEntry::name);
constexpr size_t kChannelVersionHighOffset = offsetof(linkwire::ChannelEntry, version_high);
constexpr size_t kChannelVersionLowOffset = offsetof(linkwire::ChannelEntry, version_low);
constexpr size_t kChannelModeOffset = offsetof(linkwire::ChannelEntry, mode_word);

// The server's channel roles, in table order; a data slot's id is the
// position of its channel in the device's descriptor.
enum class ChannelRole : int { kControl = 0, kAudio, kVideo, kInput, kUsb, kStream, kKite };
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

// The header at the start of `bytes`, read and written field by field.
inline SlotHeader DecodeSlotHeader(std::span<const uint8_t, kSlotHeaderSize> bytes) {
    SlotHeader header{};
    linkwire::GetU32(bytes, offsetof(SlotHeader, length), header.length);
    linkwire::GetU16(bytes, offsetof(SlotHeader, flags), header.flags);
    linkwire::GetU16(bytes, offsetof(SlotHeader, slot), header.slot);
    linkwire::GetU32(bytes, offsetof(SlotHeader, number), header.number);
    return header;
}

inline void EncodeSlotHeader(const SlotHeader& header, std::span<uint8_t, kSlotHeaderSize> bytes) {
    linkwire::PutU32(bytes, offsetof(SlotHeader, length), header.length);
    linkwire::PutU16(bytes, offsetof(SlotHeader, flags), header.flags);
    linkwire::PutU16(bytes, offsetof(SlotHeader, slot), header.slot);
    linkwire::PutU32(bytes, offsetof(SlotHeader, number), header.number);
}
