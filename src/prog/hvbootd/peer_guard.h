// What keeps the boot server from becoming a reflector: a request's source
// is the address its reply goes to, and anyone can forge it. Sources no
// device can have are dropped, and the replies to one address are limited
// per second.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>

// A stop-and-wait device waits for each reply before it asks again, so even
// on loopback it stays far below this; a forged source gets no more.
inline constexpr uint32_t kDefaultRepliesPerSource = 100000;

// False for a source no reply may go to: port 0, the zero address, the
// broadcast address and multicast groups.
bool acceptable_source(const sockaddr_in& peer);

// Counts replies per source address within one second.
class ReplyLimiter {
public:
    // `per_second` 0: no limit.
    explicit ReplyLimiter(uint32_t per_second, size_t max_sources = 65536)
        : per_second_(per_second), max_sources_(max_sources) {}

    // Whether one more reply may go to `address` (network order) in
    // `second`; counts it when it may.
    bool Allow(uint32_t address, uint64_t second);

private:
    const uint32_t per_second_;
    // Bounds the table a flood of forged sources can grow: past it a new
    // source waits for the next second.
    const size_t max_sources_;
    uint64_t second_ = 0;
    std::unordered_map<uint32_t, uint32_t> replies_;
};
