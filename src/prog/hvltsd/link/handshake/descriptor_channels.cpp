/*
 * Turns the channel list of a descriptor into the table that maps each role to a slot. An entry's
 * position in the list becomes the slot id, and its kept mode bits become flags. Entries from role
 * 1 up are reset first, so nothing of an earlier call remains in them; role 0 is left alone.
 */
#include "link/handshake/descriptor_channels.h"

#include <algorithm>
#include <cstring>

namespace {

// A field of the descriptor; 0 when it lies beyond the bytes given.
uint16_t read_u16(std::span<const uint8_t> bytes, size_t at) {
    uint16_t value = 0;
    linkwire::GetU16(bytes, at, value);
    return value;
}

}  // namespace

void MatchDescriptorChannels(std::span<const uint8_t> descriptor, SlotTable& slots) {
    for (size_t role = 1; role < kChannelRoleCount; ++role) slots.roles[role] = SlotEntry{};
    slots.usb_version = 0;
    if (descriptor.size() < kDescriptorChannelListOffset) return;

    // The announced count is limited by the maximum and by the room: with 16-byte entries from
    // byte 24, a 40-byte descriptor has room for one.
    size_t count = std::min<size_t>(read_u16(descriptor, kDescriptorChannelCountOffset), kDescriptorMaxChannels);
    size_t room = (descriptor.size() - kDescriptorChannelListOffset) / kDescriptorChannelEntrySize;
    count = std::min(count, room);

    for (size_t i = 0; i < count; ++i) {
        auto entry = descriptor.subspan(kDescriptorChannelListOffset + i * kDescriptorChannelEntrySize,
                                        kDescriptorChannelEntrySize);
        for (size_t role = 1; role < kChannelRoleCount; ++role) {
            if (memcmp(entry.data() + kChannelNameOffset, kChannelNames[role], kChannelNameSize) != 0) continue;
            SlotEntry& slot = slots.roles[role];
            // A name listed twice keeps the later position and the flags of both.
            slot.id = static_cast<uint16_t>(i);
            slot.flags |= kSlotPresent | (read_u16(entry, kChannelModeOffset) & kChannelModeKept);
            // High half 1 and low half 2 give 0x00010002.
            if (static_cast<ChannelRole>(role) == ChannelRole::kUsb) {
                slots.usb_version = static_cast<uint32_t>(read_u16(entry, kChannelVersionHighOffset)) << 16 |
                                    read_u16(entry, kChannelVersionLowOffset);
            }
        }
    }
}
