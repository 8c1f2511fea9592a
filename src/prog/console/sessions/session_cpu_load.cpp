#include "console/sessions/session_cpu_load.h"

void CpuLoadBySessionsThread::run() {
    // No load counters to sample here: the worker ends right away.
}
