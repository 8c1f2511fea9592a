// What the test plug-ins share: the context they were given and a stop flag
// their run threads wait on.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "client_context.h"

namespace wyx_test_plugin {

class RunGate {
public:
    // Waits up to `period`; false once stopped.
    bool Wait(std::chrono::milliseconds period) {
        std::unique_lock lock(mutex_);
        return !stopped_changed_.wait_for(lock, period, [this] { return stopped_; });
    }
    void WaitForStop() {
        std::unique_lock lock(mutex_);
        stopped_changed_.wait(lock, [this] { return stopped_; });
    }
    void Stop() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        stopped_changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable stopped_changed_;
    bool stopped_ = false;
};

// The whole body of a message through the context's slot_rx; empty when
// it could not be read.
inline std::optional<std::vector<uint8_t>> read_body(ClientContext* context, SlotRxHeader* header) {
    std::vector<uint8_t> body(header->remaining);
    int offset = 0;
    if (context->slot_rx(context, header, body.data(), int(body.size()), &offset) != int(body.size())) {
        return std::nullopt;
    }
    return body;
}

// Sends `body` on `slot` through the context's slot_tx.
inline int send_on_slot(ClientContext* context, uint16_t slot, const void* body, uint32_t length) {
    linkwire::SlotHeader header{length, 0, slot, 0};
    return context->slot_tx(context, &header, body);
}

}  // namespace wyx_test_plugin
