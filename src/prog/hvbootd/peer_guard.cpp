/*
 * Tells whether a reply may go to a source, by its address and port and by its count in the
 * current second.
 */
#include "peer_guard.h"

bool acceptable_source(const sockaddr_in& peer) {
    if (peer.sin_family != AF_INET || peer.sin_port == 0) return false;
    const uint32_t address = ntohl(peer.sin_addr.s_addr);
    return address != INADDR_ANY && address != INADDR_BROADCAST && !IN_MULTICAST(address);
}

bool ReplyLimiter::Allow(uint32_t address, uint64_t second) {
    if (per_second_ == 0) return true;
    if (second != second_) {
        replies_.clear();
        second_ = second;
    }
    // With a limit of 2, the first call stores 1, the second raises it to 2 and the third is
    // refused uncounted.
    auto found = replies_.find(address);
    if (found == replies_.end()) {
        if (replies_.size() >= max_sources_) return false;
        replies_.emplace(address, 1);
        return true;
    }
    if (found->second >= per_second_) return false;
    ++found->second;
    return true;
}
