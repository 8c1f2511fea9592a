/*
 * Thin wrappers over pthread and nanosleep that turn their error codes into simple results.
 */
#include "sync.h"

#include <cstring>
#include <ctime>

bool critical_section_init(CriticalSection* cs) {
    // Must run before the first enter, and never while the mutex is in use.
    memset(&cs->mutex, 0, sizeof cs->mutex);  // the default (non-recursive) mutex kind
    return true;
}

int critical_section_enter(CriticalSection* cs) {
    if (!cs) return -1;
    return pthread_mutex_lock(&cs->mutex) == 0 ? 0 : -1;
}

bool critical_section_leave(CriticalSection* cs) {
    if (!cs) return false;
    return pthread_mutex_unlock(&cs->mutex) == 0;
}

void sleep_ms(unsigned ms) {
    // 1500 ms becomes 1 s and 500000000 ns, keeping the nanosecond part below one second.
    timespec span{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    nanosleep(&span, nullptr);
}

int thread_start_detached(void* (*function)(void*), void* argument) {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, function, argument) != 0) return -1;
    pthread_detach(thread);
    return 0;
}
