/*
 * Sizes the ring and takes packets from it; Take does not test for an empty ring, so callers check
 * Empty first.
 */
#include "ready_packet_ring.h"

#include <algorithm>

void ReadyPacketRing::Resize(size_t entries) {
    entries_.assign(entries, Entry{});
    read_ = write_ = 0;
}

size_t ReadyPacketRing::Take(std::span<uint8_t> out) {
    const Entry& entry = entries_[read_];
    read_ = (read_ + 1) % entries_.size();
    if (entry.length > out.size()) return 0;
    std::copy_n(entry.bytes.begin(), entry.length, out.begin());
    return entry.length;
}
