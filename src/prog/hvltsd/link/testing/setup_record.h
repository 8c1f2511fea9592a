// The session set-up record a link gets for a station, as tests and
// benchmarks build it: the mode, a video slot 1 and a stream slot 3, and a
// capability record with the given feature word.
#pragma once

#include <cstdint>
#include <span>

#include "cellstream/encoder_caps.h"
#include "link/session/session_setup_record.h"

inline SessionSetupRecord MakeSetupRecord(uint32_t station, uint32_t width, uint32_t height, uint32_t depth,
                                          uint32_t features) {
    SessionSetupRecord record{};
    record.station_id = station;
    record.device_socket = -1;
    record.width = width;
    record.height = height;
    record.depth = depth;
    SlotTable slots;
    slots[ChannelRole::kVideo] = {1, kSlotPresent};
    slots[ChannelRole::kStream] = {3, kSlotPresent};
    PutSetupSlots(record, slots);
    EncoderCaps caps{};
    caps.magic = kEncoderCapsMagic;
    caps.feature_word = features;
    caps.ToBytes(std::span<uint8_t, kEncoderCapsSize>(record.capabilities));
    return record;
}
