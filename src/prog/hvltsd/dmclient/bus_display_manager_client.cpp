/*
 * Turns starts and stops from callers' threads into one queue that the channel's thread works
 * through. StartDisplay and StopDisplay post an Enqueue, Pump sends what may go, and each answer
 * returns through OnStartAnswer or OnStopAnswer, which update the state and pump again. A caller
 * of StartDisplay blocks on a Start record shared with the channel's thread. The destructor posts
 * BeginEnd and a time limit, and waits for CheckDrained to report the end before it destroys the
 * channel.
 */
#include "bus_display_manager_client.h"

#include <algorithm>

#include "bus_dm_request_channel.h"
#include "dm_client_log.h"

// One start, shared by its waiting caller and the channel's thread. The const texts are read
// without the lock; done, abandoned and display are guarded by the mutex. At most one of done and
// abandoned is ever set, as each side checks the other's flag under the lock before setting its
// own.
struct BusDisplayManagerClient::Start {
    Start(std::string device_text, std::string device_id_text, std::string session_id_text)
        : device(std::move(device_text)),
          device_id(std::move(device_id_text)),
          session_id(std::move(session_id_text)) {}

    // Whether the caller has stopped waiting.
    bool Abandoned() {
        std::lock_guard lock(mutex);
        return abandoned;
    }

    const std::string device, device_id, session_id;
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    bool abandoned = false;
    std::optional<std::string> display;
};

BusDisplayManagerClient::BusDisplayManagerClient(std::chrono::milliseconds reply_timeout,
                                                 std::chrono::milliseconds retry_pause)
    : BusDisplayManagerClient(nullptr, reply_timeout, retry_pause) {}

BusDisplayManagerClient::BusDisplayManagerClient(std::unique_ptr<IDmRequestChannel> channel,
                                                 std::chrono::milliseconds reply_timeout,
                                                 std::chrono::milliseconds retry_pause)
    : reply_timeout_(reply_timeout), retry_pause_(retry_pause), channel_(std::move(channel)) {}

BusDisplayManagerClient::~BusDisplayManagerClient() {
    {
        std::lock_guard lock(channel_mutex_);
        if (!channel_) return;  // never asked for anything
    }
    // Posted rather than called, because the queue and the ending flags belong to the channel's
    // thread.
    channel_->Post([this] { BeginEnd(); });
    // Bounds the wait below: once this has run, CheckDrained no longer holds the end back for
    // stops or starts that are left.
    channel_->Post(
        [this] {
            drain_time_over_ = true;
            CheckDrained();
        },
        reply_timeout_);
    {
        std::unique_lock lock(end_mutex_);
        drained_changed_.wait(lock, [this] { return drained_; });
    }
    // Joins the channel's thread: nothing of ours runs after this.
    channel_.reset();
}

IDmRequestChannel& BusDisplayManagerClient::Channel() {
    // Without the lock, two first requests at the same time could each make a channel.
    std::lock_guard lock(channel_mutex_);
    if (!channel_) channel_ = std::make_unique<BusDmRequestChannel>();
    return *channel_;
}

std::optional<std::string> BusDisplayManagerClient::StartDisplay(const std::string& device,
                                                                 const std::string& device_id,
                                                                 const std::string& session_id) {
    // Shared, so that an answer arriving after this caller has given up still finds the record.
    auto start = std::make_shared<Start>(device, device_id, session_id);
    Channel().Post([this, start] { Enqueue({{}, start}); });
    std::unique_lock lock(start->mutex);
    if (!start->answered.wait_for(lock, 2 * reply_timeout_, [&] { return start->done; })) {
        start->abandoned = true;
        lock.unlock();
        dmclient_log("dm_start_display failed");
        return std::nullopt;
    }
    return start->display;
}

void BusDisplayManagerClient::StopDisplay(const std::string& display) {
    Channel().Post([this, display] { Enqueue({display, nullptr}); });
}

void BusDisplayManagerClient::Enqueue(Request request) {
    queue_.push_back(std::move(request));
    Pump();
}

// Sends what may go now: starts up to the bound, and stops one at a time,
// nothing overtaking a stop that is queued or out before it.
void BusDisplayManagerClient::Pump() {
    while (!queue_.empty() && !stop_out_ && !stop_paused_) {
        if (std::shared_ptr<Start> start = queue_.front().start) {
            if (ending_ || start->Abandoned()) {
                queue_.pop_front();  // nobody waits for it: it never goes out
                continue;
            }
            // The start stays at the front, and a stop queued behind it waits as well. With eight
            // out, the ninth goes when OnStartAnswer lowers the count to seven and pumps again.
            if (starts_out_ >= kDmParallelStarts) return;
            queue_.pop_front();
            ++starts_out_;
            channel_->SendStart(
                start->device, start->device_id, start->session_id,
                [this, start](std::optional<std::string> display) { OnStartAnswer(start, std::move(display)); });
            continue;
        }
        // While stop_out_ is set the loop sends nothing more, until OnStopAnswer clears it. Starts
        // sent earlier may still be unanswered at this point; only what is queued behind the stop
        // is held.
        stop_out_ = std::move(queue_.front().stop);
        queue_.pop_front();
        dmclient_log(("dm_stop_display(" + *stop_out_ + ")").c_str());
        channel_->SendStop(*stop_out_, reply_timeout_,
                           [this](IDmRequestChannel::StopOutcome outcome) { OnStopAnswer(outcome); });
    }
}

void BusDisplayManagerClient::OnStartAnswer(const std::shared_ptr<Start>& start, std::optional<std::string> display) {
    --starts_out_;
    bool abandoned = false;
    {
        // This lock settles the race between the answer and the caller's time-out: the display is
        // either handed to the caller or, below, queued to be stopped, but not both.
        std::lock_guard lock(start->mutex);
        abandoned = start->abandoned;
        if (!abandoned) {
            start->display = display;
            start->done = true;
        }
    }
    start->answered.notify_all();
    if (!abandoned && !display) dmclient_log("dm_start_display failed");
    if (abandoned && display) {
        // Nobody takes this display any more: give it back before any
        // other start goes out.
        dmclient_log(("dm_start_display answered " + *display + " after its caller gave up").c_str());
        queue_.push_front({*display, nullptr});
    }
    Pump();
    CheckDrained();
}

void BusDisplayManagerClient::OnStopAnswer(IDmRequestChannel::StopOutcome outcome) {
    // Taken out before the reset, as the name is needed again if the stop goes back into the
    // queue.
    std::string display = std::move(*stop_out_);
    stop_out_.reset();
    if (outcome != IDmRequestChannel::StopOutcome::kDone) dmclient_log("dm_stop_display failed");
    // Only a stop that did not reach the display manager is repeated. A refusal is an answer too:
    // it is logged, the stop is dropped and the row of failures ends.
    if (outcome == IDmRequestChannel::StopOutcome::kUnreached) {
        queue_.push_front({std::move(display), nullptr});
        // Longer pauses while the display manager stays away, so that its
        // absence does not fill the log.
        const int doublings = std::min(failed_stops_++, kMaxPauseDoublings);
        // Set before the Pump below, which would otherwise send the same stop again at once.
        stop_paused_ = true;
        // The failure count is read before it is raised. With the default pause of 1000 ms the
        // waits are 1, 2, 4, 8 and 16 seconds, then 32 for each further failure in a row.
        channel_->Post(
            [this] {
                stop_paused_ = false;
                Pump();
            },
            retry_pause_ * (1 << doublings));
    } else {
        failed_stops_ = 0;
    }
    Pump();
    CheckDrained();
}

void BusDisplayManagerClient::BeginEnd() {
    // From here on Pump discards queued starts but still sends stops. Starts already out are not
    // forgotten: CheckDrained counts them, so that a late display can still be stopped.
    ending_ = true;
    Pump();  // drops the starts still queued
    CheckDrained();
}

// Lets the destructor go on once nothing is left to wait for. With one start out and no failed
// stop it returns early; when the answer brings the count to 0 and no stop is queued or out, it
// sets drained_. A current row of failed stops or the time limit ends the wait even with work
// left.
void BusDisplayManagerClient::CheckDrained() {
    if (!ending_) return;
    const bool stops_left =
        stop_out_ || std::any_of(queue_.begin(), queue_.end(), [](const Request& r) { return !r.start; });
    // A stop that failed once is not waited for.
    if ((stops_left || starts_out_ > 0) && failed_stops_ == 0 && !drain_time_over_) return;
    {
        std::lock_guard lock(end_mutex_);
        drained_ = true;
    }
    // The destructor may already have seen drained_ and moved on, but it joins this thread before
    // the condition variable is destroyed.
    drained_changed_.notify_all();
}
