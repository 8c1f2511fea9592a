// The records the link writes to the input endpoints, built from the
// device's input messages (linkwire/input_messages.h). No I/O: the receive
// thread calls it, the fuzzer feeds it.
#pragma once

#include <cstdint>
#include <span>

#include "hvxhid.h"

enum class DeviceInput { kKeyboard, kMouse, kIgnored, kMalformed };

// The record for one input-slot body. kIgnored: another type, or a keyboard
// message without scancodes. kMalformed: too short for its type, or more
// scancodes than it carries or than a record holds (the message is dropped
// whole rather than cut).
DeviceInput DeviceInputRecord(std::span<const uint8_t> body, HvxhidRecord& record);

// The first record on a fresh mouse endpoint: the pointer at the centre.
HvxhidRecord CentredMouseRecord(uint32_t width, uint32_t height);
