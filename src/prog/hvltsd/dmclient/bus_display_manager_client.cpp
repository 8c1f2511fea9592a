#include "bus_display_manager_client.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "dm_client.h"
#include "dm_client_log.h"

struct BusDisplayManagerClient::Start {
    std::string device, device_id, session_id;
    bool done = false;
    bool abandoned = false;  // the caller stopped waiting
    std::optional<std::string> display;
};

namespace {

std::optional<std::string> start_display(std::chrono::milliseconds reply_timeout, const std::string& device,
                                         const std::string& device_id, const std::string& session_id) {
    char* display = nullptr;
    // Sessions ask for no display mode: the display manager's default module.
    if (!dm_start_display_within(reply_timeout, device.c_str(), device_id.c_str(), session_id.c_str(), &display,
                                 nullptr)) {
        return std::nullopt;
    }
    std::string text = display ? display : "";
    free(display);
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

BusDisplayManagerClient::BusDisplayManagerClient(std::chrono::milliseconds reply_timeout,
                                                 std::chrono::milliseconds retry_pause)
    : reply_timeout_(reply_timeout), retry_pause_(retry_pause), worker_([this] { Serve(); }) {}

BusDisplayManagerClient::~BusDisplayManagerClient() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        drain_until_ = std::chrono::steady_clock::now() + reply_timeout_;
    }
    changed_.notify_all();
    worker_.join();
}

bool BusDisplayManagerClient::Draining() const {
    // Starts have no caller left; a stop that failed once is not waited for.
    return !queue_.empty() && !queue_.front().start && failed_stops_ == 0 &&
           std::chrono::steady_clock::now() < drain_until_;
}

std::optional<std::string> BusDisplayManagerClient::StartDisplay(const std::string& device,
                                                                 const std::string& device_id,
                                                                 const std::string& session_id) {
    auto start = std::make_shared<Start>();
    start->device = device;
    start->device_id = device_id;
    start->session_id = session_id;
    std::unique_lock lock(mutex_);
    queue_.push_back({{}, start});
    changed_.notify_all();
    if (!changed_.wait_for(lock, 2 * reply_timeout_, [&] { return start->done || ending_; })) {
        start->abandoned = true;
        dmclient_log("dm_start_display failed");
    }
    return start->done ? start->display : std::nullopt;
}

void BusDisplayManagerClient::StopDisplay(const std::string& display) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({display, nullptr});
    }
    changed_.notify_all();
}

void BusDisplayManagerClient::Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return ending_ || !queue_.empty(); });
        if (ending_ && !Draining()) return;
        Request request = queue_.front();
        lock.unlock();
        try {
            Run(request);
        } catch (const std::exception& error) {
            dmclient_log(error.what());
        } catch (...) {
            dmclient_log("display manager request failed");
        }
        lock.lock();
    }
}

// Runs the request at the head of the queue and takes it off once it is done;
// a stop that did not reach the display manager stays at the head.
void BusDisplayManagerClient::Run(Request& request) {
    if (request.start) {
        {
            std::lock_guard lock(mutex_);
            if (request.start->abandoned) {
                queue_.pop_front();
                return;
            }
        }
        std::optional<std::string> display =
            start_display(reply_timeout_, request.start->device, request.start->device_id, request.start->session_id);
        std::lock_guard lock(mutex_);
        queue_.pop_front();
        if (request.start->abandoned) {
            // Nobody takes this display any more: give it back.
            if (display) queue_.push_front({*display, nullptr});
            return;
        }
        request.start->display = std::move(display);
        request.start->done = true;
        changed_.notify_all();
        return;
    }
    if (dm_stop_display_within(reply_timeout_, request.stop.c_str())) {
        std::lock_guard lock(mutex_);
        queue_.pop_front();
        failed_stops_ = 0;
        return;
    }
    // Longer pauses while the display manager stays away, so that its absence
    // does not fill the log.
    const int doublings = std::min(failed_stops_++, kMaxPauseDoublings);
    PauseUnlessEnding(retry_pause_ * (1 << doublings));
}

void BusDisplayManagerClient::PauseUnlessEnding(std::chrono::milliseconds pause) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, pause, [this] { return ending_; });
}
