#include "work_thrd.h"

#include <unistd.h>

#include <exception>

#include "ref_count.h"
#include "sys/log.h"

bool CWorkThrd::Stop() {
    if (!has_thread_) return true;
    running_ = false;
    if (pthread_equal(thread_, pthread_self())) {
        // The last reference went on the thread itself: it cannot join
        // itself, so it lets the system reclaim it when it returns.
        pthread_detach(thread_);
    } else {
        pthread_join(thread_, nullptr);
    }
    has_thread_ = false;
    return true;
}

int CWorkThrd::Start() {
    running_ = true;
    if (has_thread_) return 0;
    // The thread's reference is taken before it exists: a Run that returns
    // at once must not drop the creator's.
    AddRef();
    if (pthread_create(&thread_, nullptr, &CWorkThrd::ThreadEntry, this) == 0) {
        has_thread_ = true;
    } else {
        HV_LOG(LOG_LEVEL_ERROR, "hvbootd: cannot start a worker thread");
        Release();
    }
    return 0;
}

CWorkThrd::~CWorkThrd() {
    // Join before the lock goes: the thread may still take it.
    Stop();
}

int CWorkThrd::AddRef() { return change_references(lock_, references_, +1); }

int CWorkThrd::Release() {
    const int count = change_references(lock_, references_, -1);
    if (count == 0) delete this;
    return count;
}

void* CWorkThrd::ThreadEntry(void* object) {
    auto* self = static_cast<CWorkThrd*>(object);
    long result = -1;
    try {
        result = self->Run();
    } catch (const std::exception& error) {
        HV_LOG(LOG_LEVEL_ERROR, "hvbootd: worker ended by an error: %s", error.what());
    } catch (...) {
        HV_LOG(LOG_LEVEL_ERROR, "hvbootd: worker ended by an unknown error");
    }
    self->Release();
    return reinterpret_cast<void*>(result);
}

int CWorkThrd::Run() {
    while (Running()) sleep(2);
    return 0;
}
