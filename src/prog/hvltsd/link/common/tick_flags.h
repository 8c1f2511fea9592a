// The tick flags of a link process: the 10 ms timer's handler raises bits in
// one process-wide word, and each consumer of the send loop takes its own
// bit away and works only when it was set. So every socket write stays on
// the link thread and the handler stays trivial.
#pragma once

#include <cstdint>

struct LinkState;

// Bits of LinkState::tick_flags.
constexpr int32_t kTickVideo = 0x1;         // every 5 ticks (50 ms)
constexpr int32_t kTickVideoMore = 0x2;     // raised by the video relay itself: continue next pass
constexpr int32_t kTickStreamFrame = 0x4;   // SIGUSR2: a stream picture is ready
constexpr int32_t kTickHidControl = 0x200;  // every 10 ticks (100 ms)
constexpr int32_t kTickControl = 0x1000;    // every 4 ticks (40 ms)

// Reload values of the three down-counters.
constexpr int32_t kHidControlTicks = 10;
constexpr int32_t kVideoTicks = 5;
constexpr int32_t kControlTicks = 4;
// What the send loop sets every counter to before its first pass.
constexpr int32_t kFirstTickCount = 2;

// One timer tick (SIGALRM): counts the three counters down, reloads those
// that ran out and ORs their bits into the tick flags with one atomic OR.
// Answers the bits raised. Async-signal-safe.
int32_t CountTimerTick(LinkState& state);

// Sets the three counters to `ticks`.
void SetTickCounters(LinkState& state, int32_t ticks);

// Removes `bit` from the tick flags by compare-and-swap, retrying while
// another change came in between; true when the bit was set.
bool TakeTickFlag(LinkState& state, int32_t bit);
