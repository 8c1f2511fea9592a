// The display manager over the system bus. Starts and stops go through one
// queue, served in the order they were asked for on the channel's thread:
//  - up to kDmParallelStarts starts are out at once, so a crowd of devices
//    does not wait for each other's display one by one;
//  - a stop returns at once, so a display manager that hangs holds no
//    session, and a stop that did not reach it is tried again until it does;
//  - a start waits for the stops queued before it, so a display number freed
//    by a late stop is never handed out before that stop has gone;
//  - a start whose caller gave up is never sent if it had not gone yet, and
//    is stopped as soon as its answer comes if it had: no display runs on
//    that nobody knows.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "display_manager_client.h"
#include "dm_request_channel.h"

// The pause before a stop that did not get through is tried again.
constexpr std::chrono::milliseconds kDmStopRetryPause{1000};
// Starts out at the display manager at once; more wait in the queue.
constexpr int kDmParallelStarts = 8;

class BusDisplayManagerClient final : public IDisplayManagerClient {
public:
    // The bus connection and its thread are made at the first request: a
    // link holds nothing of them before its session starts.
    explicit BusDisplayManagerClient(std::chrono::milliseconds reply_timeout = kDmReplyTimeout,
                                     std::chrono::milliseconds retry_pause = kDmStopRetryPause);
    // The requests travel through `channel` (tests pass a fake); null is the
    // bus, as above.
    BusDisplayManagerClient(std::unique_ptr<IDmRequestChannel> channel, std::chrono::milliseconds reply_timeout,
                            std::chrono::milliseconds retry_pause);
    // Stops still queued, and starts still unanswered (whose displays are
    // then stopped), get one reply time-out to go out (a link stops its
    // display and ends right after); what is left then is dropped.
    ~BusDisplayManagerClient() override;
    BusDisplayManagerClient(const BusDisplayManagerClient&) = delete;
    BusDisplayManagerClient& operator=(const BusDisplayManagerClient&) = delete;

    // Waits at most two reply time-outs, for the queue and for the answer;
    // none when that passed (the start is then given up, as above).
    std::optional<std::string> StartDisplay(const std::string& device, const std::string& device_id,
                                            const std::string& session_id) override;
    void StopDisplay(const std::string& display) override;

private:
    struct Start;
    struct Request {
        std::string stop;              // the display to stop, when `start` is null
        std::shared_ptr<Start> start;  // shared with the caller waiting for it
    };

    // The channel, made now when it is not yet.
    IDmRequestChannel& Channel();
    // These run on the channel's thread, which alone touches the queue.
    void Pump();
    void OnStartAnswer(const std::shared_ptr<Start>& start, std::optional<std::string> display);
    void OnStopAnswer(IDmRequestChannel::StopOutcome outcome);
    void Enqueue(Request request);
    void BeginEnd();
    void CheckDrained();

    static constexpr int kMaxPauseDoublings = 5;

    const std::chrono::milliseconds reply_timeout_;
    const std::chrono::milliseconds retry_pause_;
    std::mutex channel_mutex_;
    std::unique_ptr<IDmRequestChannel> channel_;  // set once, before any of our work runs on it

    // The channel thread's own.
    std::deque<Request> queue_;
    int starts_out_ = 0;
    std::optional<std::string> stop_out_;  // taken off the queue while it is out
    bool stop_paused_ = false;             // a failed stop waits out its pause
    int failed_stops_ = 0;                 // in a row
    bool ending_ = false;
    bool drain_time_over_ = false;  // the client ends without waiting any longer

    std::mutex end_mutex_;
    std::condition_variable drained_changed_;
    bool drained_ = false;
};
