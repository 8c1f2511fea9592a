// Matching of the channels a device announces in its client descriptor to
// the server's channel roles.
#pragma once

#include <cstdint>
#include <span>

#include "link/framing/slot_roles.h"

// Fills the data-role entries of `slots` from the descriptor's channel list.
// Only the bytes of `descriptor` are read: entries beyond them, and beyond
// the twentieth, are ignored.
void MatchDescriptorChannels(std::span<const uint8_t> descriptor, SlotTable& slots);
