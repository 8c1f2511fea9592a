// A display manager that records each request and answers from a list,
// for tests of the code that starts and stops displays.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "display_manager_client.h"

class FakeDisplayManagerClient : public IDisplayManagerClient {
public:
    using Start = std::tuple<std::string, std::string, std::string>;

    std::optional<std::string> StartDisplay(const std::string& device, const std::string& device_id,
                                            const std::string& session_id) override;
    void StopDisplay(const std::string& display) override;

    // Answers in turn; the last one repeats. None: every start fails.
    void Answer(std::vector<std::optional<std::string>> answers);
    // Starts wait inside the call until Release.
    void Hold();
    void Release();
    void WaitUntilInside();
    std::vector<Start> Starts();
    std::vector<std::string> Stops();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool hold_ = false;
    int inside_ = 0;
    std::vector<std::optional<std::string>> answers_;
    std::vector<Start> starts_;
    std::vector<std::string> stops_;
};
