/*
 * One mutex guards the records, answers and hold flag, and one condition variable serves both
 * directions: a start is recorded and announces itself before it waits out a hold, so a test can
 * inspect it midway.
 */
#include "fake_display_manager_client.h"

std::optional<std::string> FakeDisplayManagerClient::StartDisplay(const std::string& device,
                                                                  const std::string& device_id,
                                                                  const std::string& session_id) {
    std::unique_lock lock(mutex_);
    starts_.emplace_back(device, device_id, session_id);
    ++inside_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !hold_; });
    --inside_;
    // Picked after the wait, so answers set during a hold count.
    if (answers_.empty()) return std::nullopt;
    std::optional<std::string> answer = answers_.front();
    // With A and B set, starts get A, B, B and so on.
    if (answers_.size() > 1) answers_.erase(answers_.begin());
    return answer;
}

void FakeDisplayManagerClient::StopDisplay(const std::string& display) {
    std::lock_guard lock(mutex_);
    stops_.push_back(display);
}

void FakeDisplayManagerClient::Answer(std::vector<std::optional<std::string>> answers) {
    std::lock_guard lock(mutex_);
    answers_ = std::move(answers);
}

void FakeDisplayManagerClient::Hold() {
    std::lock_guard lock(mutex_);
    hold_ = true;
}

void FakeDisplayManagerClient::Release() {
    std::lock_guard lock(mutex_);
    hold_ = false;
    changed_.notify_all();
}

void FakeDisplayManagerClient::WaitUntilInside() {
    std::unique_lock lock(mutex_);
    // Needs a hold: a start that finds none keeps the lock until it has left again.
    changed_.wait(lock, [this] { return inside_ > 0; });
}

std::vector<FakeDisplayManagerClient::Start> FakeDisplayManagerClient::Starts() {
    std::lock_guard lock(mutex_);
    return starts_;
}

std::vector<std::string> FakeDisplayManagerClient::Stops() {
    std::lock_guard lock(mutex_);
    return stops_;
}
