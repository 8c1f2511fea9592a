#include "ready_packet_ring.h"

#include <algorithm>

void ReadyPacketRing::Resize(size_t entries) {
    entries_.assign(entries, Entry{});
    read_ = write_ = 0;
}

size_t ReadyPacketRing::Take(std::span<uint8_t> out) {
    const Entry& entry = entries_[read_];
    const size_t length = std::min<size_t>(entry.length, out.size());
    std::copy_n(entry.bytes.begin(), length, out.begin());
    read_ = (read_ + 1) % entries_.size();
    return length;
}
