// How the display-manager client's requests travel: the system bus in the
// daemon, a scripted fake in tests. A channel has a thread of its own; the
// sends are made there and every answer comes there, so the client keeps its
// queue on that thread without a lock.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

class IDmRequestChannel {
public:
    enum class StopOutcome {
        kDone,       // the display manager answered
        kRefused,    // it answered with an error: trying again changes nothing
        kUnreached,  // no answer in time, no display manager or no bus
    };
    using StartAnswer = std::function<void(std::optional<std::string> display)>;
    using StopAnswer = std::function<void(StopOutcome outcome)>;

    virtual ~IDmRequestChannel() = default;

    // From any thread: runs `work` on the channel's thread once `delay` has
    // passed, in the order posted among equal times. Work still waiting when
    // the channel is destroyed is dropped.
    virtual void Post(std::function<void()> work, std::chrono::milliseconds delay = {}) = 0;

    // The sends are for the channel's thread only, and their answers never
    // come from inside the send itself.
    //
    // Asks for a display with no mode; `answer` gets its text (":N"), or none
    // when it was refused or could not be asked. The answer is waited for
    // however late it comes, so that a display nobody waits for any more can
    // still be stopped.
    virtual void SendStart(const std::string& device, const std::string& device_id, const std::string& session_id,
                           StartAnswer answer) = 0;
    // Asks to stop a display; no answer within `reply_timeout` is kUnreached.
    virtual void SendStop(const std::string& display, std::chrono::milliseconds reply_timeout, StopAnswer answer) = 0;
};
