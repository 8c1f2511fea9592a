// Small clocks over the system time of day, used for pacing and time stamps
// by the session cryptography and the screen encoder. Each call reads the
// clock once.
#pragma once

#include <cstdint>

// Whole seconds * 1000, modulo 2^32 (the sub-second part is not added); the
// current microseconds (0 .. 999 999) go to `microseconds` when given.
uint32_t clock_ms(uint32_t* microseconds);
// The microseconds part of the current time, 0 .. 999 999.
uint64_t clock_usec();
// The hundredths of the current second, 0 .. 99.
int clock_ticks_10ms();
// The microseconds part of the current time, 0 .. 999 999.
int clock_usec32();
// Seconds * 1000 + milliseconds, modulo 2^32.
uint32_t clock_ftime_ms();

// Linear congruential generator, 0 .. 32767. Not for anything secret. The
// seed is shared without a lock: callers on several threads serialise calls.
int lcg_rand();
