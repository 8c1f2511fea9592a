// The display manager over the system bus. Starts and stops go through one
// queue served by a worker thread in the order they were asked for: a stop
// returns at once, so a display manager that hangs holds no session, and a
// stop that did not reach it is tried again until it does; a start waits for
// the stops queued before it, so a display number freed by a late stop is
// never handed out before that stop has gone.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "display_manager_client.h"

// The pause before a stop that did not get through is tried again.
constexpr std::chrono::milliseconds kDmStopRetryPause{1000};

class BusDisplayManagerClient final : public IDisplayManagerClient {
public:
    explicit BusDisplayManagerClient(std::chrono::milliseconds reply_timeout = kDmReplyTimeout,
                                     std::chrono::milliseconds retry_pause = kDmStopRetryPause);
    // Stops still queued get one reply time-out to go out (a link stops its
    // display and ends right after); what is left then is dropped.
    ~BusDisplayManagerClient() override;
    BusDisplayManagerClient(const BusDisplayManagerClient&) = delete;
    BusDisplayManagerClient& operator=(const BusDisplayManagerClient&) = delete;

    // None also when the queue did not reach the start within two reply time-outs.
    std::optional<std::string> StartDisplay(const std::string& device, const std::string& device_id,
                                            const std::string& session_id) override;
    void StopDisplay(const std::string& display) override;

private:
    struct Start;
    struct Request {
        std::string stop;              // the display to stop, when `start` is null
        std::shared_ptr<Start> start;  // shared with the caller waiting for it
    };

    void Serve();
    // With ending_ set: whether the queue's head is still worth a try.
    bool Draining() const;
    void Run(Request& request);
    // Waits `pause` unless the client ends first.
    void PauseUnlessEnding(std::chrono::milliseconds pause);

    static constexpr int kMaxPauseDoublings = 5;

    const std::chrono::milliseconds reply_timeout_;
    const std::chrono::milliseconds retry_pause_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Request> queue_;
    bool ending_ = false;
    std::chrono::steady_clock::time_point drain_until_;  // set with ending_
    int failed_stops_ = 0;                               // in a row; the worker's own
    std::thread worker_;
};
