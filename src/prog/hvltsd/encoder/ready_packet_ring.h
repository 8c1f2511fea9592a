// Packets built ahead of their turn by a screen-to-screen copy: they wait
// here, in order, and go out before anything newly built.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

inline constexpr size_t kReadyPacketBytes = 4224;

class ReadyPacketRing {
public:
    struct Entry {
        uint32_t length = 0;
        std::array<uint8_t, kReadyPacketBytes> bytes{};
    };

    // Empties the ring and gives it `entries` places, one of which stays free.
    void Resize(size_t entries);
    bool Empty() const { return read_ == write_; }
    bool Full() const { return (write_ + 1) % entries_.size() == read_; }

    // The entry at the write index, to be filled and then committed.
    Entry& Next() { return entries_[write_]; }
    void Commit() { write_ = (write_ + 1) % entries_.size(); }
    // The entry committed last, while it still waits.
    Entry& Last() { return entries_[(write_ + entries_.size() - 1) % entries_.size()]; }
    // Copies the oldest entry to `out` and drops it; its length, or 0 when it
    // does not fit in `out` (it is dropped all the same).
    size_t Take(std::span<uint8_t> out);

private:
    std::vector<Entry> entries_ = std::vector<Entry>(16);
    size_t read_ = 0, write_ = 0;
};
