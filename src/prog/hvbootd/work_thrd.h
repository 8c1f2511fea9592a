// Reference-counted base of the boot server's workers: one joinable thread,
// a running flag the owner clears to end it, and a recursive lock for the
// count and whatever a derived worker guards with it.
#pragma once

#include <pthread.h>

#include <atomic>
#include <mutex>

class CWorkThrd {
public:
    CWorkThrd() = default;
    CWorkThrd(const CWorkThrd&) = delete;
    CWorkThrd& operator=(const CWorkThrd&) = delete;

    // Clears the running flag and joins the thread, when there is one; true.
    virtual bool Stop();
    // Sets the running flag and starts the thread unless one exists; the
    // thread holds a reference while it runs. 0, even when no thread could
    // be created.
    virtual int Start();
    // Joins a thread that still exists, except from that thread itself.
    virtual ~CWorkThrd();

    int AddRef();
    // Destroys the object when the count reaches 0; returns the new count.
    int Release();
    void Lock() { lock_.lock(); }
    void Unlock() { lock_.unlock(); }

    // The thread's start routine: Run, then the thread's Release.
    static void* ThreadEntry(void* object);

protected:
    // The thread's body; returns once the running flag is clear. The base
    // waits, two seconds at a time.
    virtual int Run();
    bool Running() const { return running_.load(); }
    // Tells the thread to end without waiting for it.
    void ClearRunning() { running_ = false; }

private:
    std::recursive_mutex lock_;
    int references_ = 1;  // the creator's
    pthread_t thread_{};
    bool has_thread_ = false;
    std::atomic<bool> running_{true};
};
