// The display manager's requests over a private system-bus connection of
// plain libdbus, as asynchronous calls: the connection's one thread sends
// them, waits for the socket and the posted work at once, and takes every
// answer, also one that comes after its caller stopped waiting.
#pragma once

#include <dbus/dbus.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "dm_request_channel.h"

class BusDmRequestChannel final : public IDmRequestChannel {
public:
    // Starts the thread, which connects at once: the first start then finds
    // the connection made.
    BusDmRequestChannel();
    // Calls still unanswered are dropped.
    ~BusDmRequestChannel() override;
    BusDmRequestChannel(const BusDmRequestChannel&) = delete;
    BusDmRequestChannel& operator=(const BusDmRequestChannel&) = delete;

    void Post(std::function<void()> work, std::chrono::milliseconds delay = {}) override;
    void SendStart(const std::string& device, const std::string& device_id, const std::string& session_id,
                   StartAnswer answer) override;
    void SendStop(const std::string& display, std::chrono::milliseconds reply_timeout, StopAnswer answer) override;

private:
    using ReplyHandler = std::function<void(DBusMessage* reply)>;

    void Serve();
    // Runs the posted work that is due; the milliseconds until the next, -1 for none.
    int RunDueWork();
    void WaitAndDispatch(int timeout_ms);
    bool Connect();
    void Disconnect();
    // Sends `call` (taken over) with no time-out of its own; `handler` gets
    // the reply once it is dispatched. Null (and `handler` dropped) when it
    // could not be sent.
    DBusPendingCall* Call(DBusMessage* call, ReplyHandler handler);

    std::mutex mutex_;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> work_;
    bool ending_ = false;
    int wake_fd_ = -1;
    DBusConnection* connection_ = nullptr;  // the thread's alone
    std::thread thread_;
};
