#include "bus_dm_request_channel.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <initializer_list>
#include <memory>

#include "dm_bus_names.h"
#include "dm_client_log.h"

namespace {

using ReplyHandler = std::function<void(DBusMessage* reply)>;
using StopOutcome = IDmRequestChannel::StopOutcome;

// Without a wake-up descriptor, posted work is looked for this often.
constexpr int kNoWakePollMs = 20;

// Errors that say the request never reached the display manager or got no
// answer from it; any other error is the display manager's own answer.
bool is_unreached(const char* error_name) {
    static const char* const kUnreached[] = {
        DBUS_ERROR_NO_REPLY,          DBUS_ERROR_TIMEOUT,      DBUS_ERROR_TIMED_OUT, DBUS_ERROR_SERVICE_UNKNOWN,
        DBUS_ERROR_NAME_HAS_NO_OWNER, DBUS_ERROR_DISCONNECTED, DBUS_ERROR_NO_SERVER, DBUS_ERROR_NO_MEMORY,
    };
    for (const char* unreached : kUnreached) {
        if (error_name && strcmp(error_name, unreached) == 0) return true;
    }
    return false;
}

std::optional<std::string> display_of(DBusMessage* reply) {
    const char* text = nullptr;
    if (!reply || dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN ||
        !dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) || !*text) {
        return std::nullopt;
    }
    return std::string(text);
}

StopOutcome outcome_of(DBusMessage* reply) {
    if (reply && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN) return StopOutcome::kDone;
    if (reply && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR &&
        !is_unreached(dbus_message_get_error_name(reply))) {
        return StopOutcome::kRefused;
    }
    return StopOutcome::kUnreached;
}

void on_reply(DBusPendingCall* pending, void* data) {
    DBusMessage* reply = dbus_pending_call_steal_reply(pending);
    try {
        (*static_cast<ReplyHandler*>(data))(reply);
    } catch (const std::exception& error) {
        dmclient_log(error.what());  // nothing may unwind into libdbus
    } catch (...) {
        dmclient_log("display manager answer failed");
    }
    if (reply) dbus_message_unref(reply);
}

void free_handler(void* data) { delete static_cast<ReplyHandler*>(data); }

// A call to the display manager with string arguments; null when a text is
// not UTF-8, which libdbus would end the process for.
DBusMessage* new_call(const char* member, std::initializer_list<const std::string*> texts) {
    for (const std::string* text : texts) {
        if (!dbus_validate_utf8(text->c_str(), nullptr)) return nullptr;
    }
    DBusMessage* call = dbus_message_new_method_call(kDmBusName, kDmObjectPath, kDmInterface, member);
    if (!call) return nullptr;
    for (const std::string* text : texts) {
        const char* value = text->c_str();
        if (!dbus_message_append_args(call, DBUS_TYPE_STRING, &value, DBUS_TYPE_INVALID)) {
            dbus_message_unref(call);
            return nullptr;
        }
    }
    return call;
}

// One stop on its way: answered once, by its reply or by its time-out,
// whichever comes first.
struct StopCall {
    explicit StopCall(IDmRequestChannel::StopAnswer stop_answer) : answer(std::move(stop_answer)) {}
    ~StopCall() {
        if (pending) dbus_pending_call_unref(pending);
    }
    void Finish(StopOutcome outcome) {
        if (finished) return;
        finished = true;
        answer(outcome);
    }
    IDmRequestChannel::StopAnswer answer;
    DBusPendingCall* pending = nullptr;
    bool finished = false;
};

}  // namespace

BusDmRequestChannel::BusDmRequestChannel() : wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    thread_ = std::thread([this] { Serve(); });
    Post([this] { Connect(); });
}

BusDmRequestChannel::~BusDmRequestChannel() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    Post([] {});  // wakes the thread
    thread_.join();
    if (wake_fd_ >= 0) close(wake_fd_);
}

void BusDmRequestChannel::Post(std::function<void()> work, std::chrono::milliseconds delay) {
    {
        std::lock_guard lock(mutex_);
        work_.emplace(std::chrono::steady_clock::now() + delay, std::move(work));
    }
    if (wake_fd_ >= 0) {
        const uint64_t one = 1;
        ssize_t ignored = write(wake_fd_, &one, sizeof one);
        (void)ignored;
    }
}

void BusDmRequestChannel::Serve() {
    for (;;) {
        const int next_ms = RunDueWork();
        {
            std::lock_guard lock(mutex_);
            if (ending_) break;
        }
        WaitAndDispatch(next_ms);
    }
    Disconnect();
}

int BusDmRequestChannel::RunDueWork() {
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex_);
            if (ending_ || work_.empty()) return -1;
            auto first = work_.begin();
            const auto left = first->first - std::chrono::steady_clock::now();
            if (left > std::chrono::steady_clock::duration::zero()) {
                // Rounded up, so that the wait never ends just before the work is due.
                return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
            }
            work = std::move(first->second);
            work_.erase(first);
        }
        try {
            work();
        } catch (const std::exception& error) {
            dmclient_log(error.what());
        } catch (...) {
            dmclient_log("display manager request failed");
        }
    }
}

void BusDmRequestChannel::WaitAndDispatch(int timeout_ms) {
    pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {-1, 0, 0}};
    int bus_fd = -1;
    if (connection_ && dbus_connection_get_unix_fd(connection_, &bus_fd)) {
        fds[1] = {bus_fd,
                  static_cast<short>(POLLIN | (dbus_connection_has_messages_to_send(connection_) ? POLLOUT : 0)), 0};
        // Messages read already wait for nothing on the socket.
        if (dbus_connection_get_dispatch_status(connection_) == DBUS_DISPATCH_DATA_REMAINS) timeout_ms = 0;
    }
    if (wake_fd_ < 0 && (timeout_ms < 0 || timeout_ms > kNoWakePollMs)) timeout_ms = kNoWakePollMs;
    if (poll(fds, 2, timeout_ms) > 0 && (fds[0].revents & POLLIN)) {
        uint64_t count = 0;
        ssize_t ignored = read(wake_fd_, &count, sizeof count);
        (void)ignored;
    }
    if (!connection_) return;
    dbus_connection_read_write(connection_, 0);
    // Replies reach their calls here; a lost connection answers every call
    // still waiting with an error first.
    while (dbus_connection_dispatch(connection_) == DBUS_DISPATCH_DATA_REMAINS) {
    }
    if (!dbus_connection_get_is_connected(connection_)) Disconnect();
}

bool BusDmRequestChannel::Connect() {
    if (connection_) return true;
    DBusError error;
    dbus_error_init(&error);
    connection_ = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
    dbus_error_free(&error);
    if (!connection_) return false;
    // The bus going away is an unreached display manager, not our end.
    dbus_connection_set_exit_on_disconnect(connection_, FALSE);
    return true;
}

void BusDmRequestChannel::Disconnect() {
    if (!connection_) return;
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
    connection_ = nullptr;
}

DBusPendingCall* BusDmRequestChannel::Call(DBusMessage* call, ReplyHandler handler) {
    DBusPendingCall* pending = nullptr;
    const bool sent = Connect() &&
                      dbus_connection_send_with_reply(connection_, call, &pending, DBUS_TIMEOUT_INFINITE) &&
                      pending != nullptr;
    dbus_message_unref(call);
    if (!sent) return nullptr;
    auto* kept = new ReplyHandler(std::move(handler));
    if (!dbus_pending_call_set_notify(pending, on_reply, kept, free_handler)) {
        delete kept;
        dbus_pending_call_cancel(pending);
        dbus_pending_call_unref(pending);
        return nullptr;
    }
    return pending;
}

void BusDmRequestChannel::SendStart(const std::string& device, const std::string& device_id,
                                    const std::string& session_id, StartAnswer answer) {
    // Sessions ask for no display mode: the display manager's default module.
    const std::string mode;
    DBusMessage* call = new_call("StartDisplay", {&device, &device_id, &session_id, &mode});
    DBusPendingCall* pending = call ? Call(call, [answer](DBusMessage* reply) { answer(display_of(reply)); }) : nullptr;
    if (!pending) {
        Post([answer] { answer(std::nullopt); });
        return;
    }
    // The connection holds the call until its answer, however late.
    dbus_pending_call_unref(pending);
}

void BusDmRequestChannel::SendStop(const std::string& display, std::chrono::milliseconds reply_timeout,
                                   StopAnswer answer) {
    auto stop = std::make_shared<StopCall>(std::move(answer));
    DBusMessage* call = new_call("StopDisplay", {&display});
    if (!call) {
        // A text the bus cannot carry: trying again changes nothing.
        Post([stop] { stop->Finish(StopOutcome::kRefused); });
        return;
    }
    // Weak: the call holds its handler until it is freed, and the stop holds the call.
    std::weak_ptr<StopCall> weak = stop;
    stop->pending = Call(call, [weak](DBusMessage* reply) {
        if (auto waiting = weak.lock()) waiting->Finish(outcome_of(reply));
    });
    if (!stop->pending) {
        Post([stop] { stop->Finish(StopOutcome::kUnreached); });
        return;
    }
    Post(
        [stop] {
            if (stop->finished) return;
            dbus_pending_call_cancel(stop->pending);
            stop->Finish(StopOutcome::kUnreached);
        },
        reply_timeout);
}
