#include "link/common/tick_flags.h"

#include <atomic>

#include "link/common/link_state.h"

namespace {

// Touched by the timer handler and, before the first pass, by the send loop.
std::atomic<int32_t> g_hid_control_ticks{kFirstTickCount};
std::atomic<int32_t> g_video_ticks{kFirstTickCount};
std::atomic<int32_t> g_control_ticks{kFirstTickCount};
static_assert(std::atomic<int32_t>::is_always_lock_free, "the timer handler counts these");

int32_t count_down(std::atomic<int32_t>& counter, int32_t reload, int32_t bit) {
    int32_t left = counter.load(std::memory_order_relaxed) - 1;
    if (left > 0) {
        counter.store(left, std::memory_order_relaxed);
        return 0;
    }
    counter.store(reload, std::memory_order_relaxed);
    return bit;
}

}  // namespace

int32_t CountTimerTick() {
    int32_t raised = count_down(g_hid_control_ticks, kHidControlTicks, kTickHidControl);
    raised |= count_down(g_video_ticks, kVideoTicks, kTickVideo);
    raised |= count_down(g_control_ticks, kControlTicks, kTickControl);
    if (raised) g_link_state.tick_flags.fetch_or(raised);
    return raised;
}

void SetTickCounters(int32_t ticks) {
    g_hid_control_ticks.store(ticks);
    g_video_ticks.store(ticks);
    g_control_ticks.store(ticks);
}

bool TakeTickFlag(int32_t bit) {
    int32_t old = g_link_state.tick_flags.load();
    while (old & bit) {
        if (g_link_state.tick_flags.compare_exchange_weak(old, old & ~bit)) return true;
    }
    return false;
}
