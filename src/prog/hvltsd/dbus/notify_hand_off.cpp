#include "notify_hand_off.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "sys/log.h"
#include "sys/nerror.h"

NotifyHandOff::NotifyHandOff(DBus::DefaultMainLoop& loop, std::function<void()> emit) : emit_(std::move(emit)) {
    event_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (event_fd_ < 0) throw NError(errno, std::string("eventfd: ") + strerror(errno));
    watch_ = std::make_unique<DBus::DefaultWatch>(event_fd_, POLLIN, &loop);
    watch_->ready = new DBus::Callback<NotifyHandOff, void, DBus::DefaultWatch&>(this, &NotifyHandOff::OnReady);
    watch_->enabled(true);
}

NotifyHandOff::~NotifyHandOff() {
    Detach();
    close(event_fd_);
}

void NotifyHandOff::EmitNotify() {
    std::lock_guard guard(lock_);
    if (!emit_) return;
    const uint64_t one = 1;
    // The counter only overflows after 2^64 - 2 unsent events.
    if (write(event_fd_, &one, sizeof one) != sizeof one) {
        HV_LOG(LOG_LEVEL_ERROR, "Notify not handed to the bus loop: %s", strerror(errno));
    }
}

void NotifyHandOff::Detach() {
    std::unique_ptr<DBus::DefaultWatch> watch;
    {
        std::lock_guard guard(lock_);
        emit_ = nullptr;
        watch = std::move(watch_);
    }
    // The watch goes outside our lock: the loop holds its own lock while it
    // calls OnReady, which takes ours, and the watch's destructor takes the
    // loop's.
}

void NotifyHandOff::OnReady(DBus::DefaultWatch&) {
    uint64_t count = 0;
    // Reading takes every event counted so far and sets the counter to 0.
    if (read(event_fd_, &count, sizeof count) != sizeof count) return;
    std::function<void()> emit;
    {
        std::lock_guard guard(lock_);
        emit = emit_;
    }
    for (uint64_t sent = 0; emit && sent < count; ++sent) {
        try {
            emit();
        } catch (const DBus::Error& error) {
            HV_LOG(LOG_LEVEL_ERROR, "Notify not sent: %s", error.message());
        } catch (const std::exception& error) {
            HV_LOG(LOG_LEVEL_ERROR, "Notify not sent: %s", error.what());
        }
    }
}
