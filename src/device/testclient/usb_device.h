// The device test client's USB slot: a profile that announces the USB
// channel, and the link's USB messages in the order they came.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "device_test_client.h"
#include "linkwire/usb_messages.h"

namespace hvdev {

constexpr uint16_t kUsbSlot = linkwire::kUsbChannelSlot;

// Announces the USB channel with the version `high`.`low`.
inline void EnableUsb(DeviceProfile& profile, uint16_t high = 2, uint16_t low = 4) {
    profile.descriptor.usb_enabled = true;
    profile.descriptor.channels[linkwire::kUsbChannelSlot].cap_version_first = high;
    profile.descriptor.channels[linkwire::kUsbChannelSlot].cap_version_second = low;
}

// The type of a USB-slot message; 0 for a body too short to have one.
inline uint16_t UsbType(const ReceivedMessage& message) {
    uint16_t type = 0;
    linkwire::GetU16(message.body, linkwire::kUsbTypeOffset, type);
    return type;
}

inline uint32_t UsbWord(const ReceivedMessage& message, std::size_t offset) {
    uint32_t word = 0;
    linkwire::GetU32(message.body, offset, word);
    return word;
}

// The next message on the USB slot, whatever its type.
inline std::optional<ReceivedMessage> NextUsbMessage(DeviceTestClient& device, std::chrono::milliseconds timeout) {
    return device.WaitFor(
        kUsbSlot, [](const ReceivedMessage&) { return true; }, timeout);
}

}  // namespace hvdev
