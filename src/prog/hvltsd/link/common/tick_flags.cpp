/*
 * Divides the timer tick into slower work requests: down-counters decide when a bit is due, one
 * atomic OR publishes it, and the consumer clears it by compare-and-swap.
 */
#include "link/common/tick_flags.h"

#include <atomic>

#include "link/common/link_state.h"

namespace {

int32_t count_down(std::atomic<int32_t>& counter, int32_t reload, int32_t bit) {
    // Started at 2 with a reload of 5, a counter raises its bit on the second tick and again on
    // the seventh.
    int32_t left = counter.load(std::memory_order_relaxed) - 1;
    if (left > 0) {
        counter.store(left, std::memory_order_relaxed);
        return 0;
    }
    counter.store(reload, std::memory_order_relaxed);
    return bit;
}

}  // namespace

int32_t CountTimerTick(LinkState& state) {
    int32_t raised = count_down(state.hid_control_ticks, kHidControlTicks, kTickHidControl);
    raised |= count_down(state.video_ticks, kVideoTicks, kTickVideo);
    raised |= count_down(state.control_ticks, kControlTicks, kTickControl);
    if (raised) state.tick_flags.fetch_or(raised);
    return raised;
}

void SetTickCounters(LinkState& state, int32_t ticks) {
    state.hid_control_ticks.store(ticks);
    state.video_ticks.store(ticks);
    state.control_ticks.store(ticks);
}

bool TakeTickFlag(LinkState& state, int32_t bit) {
    int32_t old = state.tick_flags.load();
    while (old & bit) {
        // A failed exchange reloads old, so the loop tests the bit again and bits raised meanwhile
        // are kept.
        if (state.tick_flags.compare_exchange_weak(old, old & ~bit)) return true;
    }
    return false;
}
