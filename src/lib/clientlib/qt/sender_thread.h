// The probing side of discovery: one run per search sends the information
// probe by broadcast, by multicast or to each address of the ranges, through
// the receiver's socket so that the answers reach the receiver.
#pragma once

#include "clientlib/qt/locator.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class ReceiverThread;

// Calls `probe` with each address of the range that a scan probes, in order,
// while `running` says so: an address ending in 0 is skipped, one ending in
// 255 ends the range; an empty or reversed range probes nothing.
void scan_range(LocatorRange range, const std::function<bool()>& running,
                const std::function<void(std::uint32_t)>& probe);

class SenderThread {
public:
    SenderThread(Locator* locator, ReceiverThread* receiver);
    ~SenderThread();
    SenderThread(const SenderThread&) = delete;
    SenderThread& operator=(const SenderThread&) = delete;

    void SetSequence(std::uint16_t sequence) { sequence_ = sequence; }
    void SetDelay(unsigned delay_ms) { delay_ms_ = delay_ms; }
    // Starts a run unless one is running; a finished run is joined first.
    void Start();
    bool IsRunning() const { return active_; }
    // Ends a range scan before its next address, also during its pause.
    void Stop();
    // Stop, and return when the run has ended.
    void Join();
    void SendBootQuery();

    // Sender runs of every locator of the process.
    static int RunningCount() { return running_count_; }

private:
    void run();
    void SendProbe(std::uint32_t address, std::uint16_t port);
    // False when stopped during the pause.
    bool Pause();

    Locator* locator_;
    ReceiverThread* receiver_;
    // Set by the owner also while a run goes on.
    std::atomic<std::uint16_t> sequence_{kKeldSeqDiscovery};
    std::atomic<unsigned> delay_ms_{0};
    std::atomic<bool> active_{false};

    std::mutex pause_lock_;
    std::condition_variable pause_wake_;
    bool running_ = false;  // guarded by pause_lock_

    std::thread thread_;
    static std::atomic<int> running_count_;
};
