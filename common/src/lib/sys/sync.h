// Plain mutex wrapper, millisecond sleep and detached threads.
#pragma once

#include <pthread.h>

struct CriticalSection {
    pthread_mutex_t mutex;
};

bool critical_section_init(CriticalSection* cs);
int critical_section_enter(CriticalSection* cs);   // 0 on success, -1 on failure
bool critical_section_leave(CriticalSection* cs);  // false for null or a failed unlock

// Sleeps `ms` milliseconds in one call; a signal ends the sleep early.
void sleep_ms(unsigned ms);

// Starts a detached thread; 0 on success, -1 on failure.
int thread_start_detached(void* (*function)(void*), void* argument);
