/*
 * Opens the session's input endpoints in two threads and moves records through them. Each thread
 * waits for its driver, fills in its endpoint and only then sets the ready flag that Deliver or
 * ReadHidControl tests, so the flag hands the endpoint over to the receive or link thread. Both
 * threads must be joined before the endpoints are closed, because until then they may still be
 * opening them.
 */
#include "link/session/input_endpoints.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "link/common/link_state.h"
#include "link/framing/slot_io.h"
#include "link/session/input_records.h"
#include "sys/log.h"

namespace {

constexpr int kKeyboardThread = 0;
constexpr int kMouseThread = 1;
constexpr useconds_t kStopPoll = 10000;

}  // namespace

InputEndpoints::InputEndpoints(LinkState& state, uint32_t station_id, uint32_t width, uint32_t height)
    : state_(state), id_(std::to_string(station_id)), width_(width), height_(height) {}

// `state_` is written here, so the LinkState must outlive this object.
InputEndpoints::~InputEndpoints() {
    Stop();
    // The flags go down before the endpoints close, so that a ready flag does not outlast its
    // descriptor.
    state_.keyboard_ready.store(0);
    state_.mouse_ready.store(0);
    hvxhid_close_endpoint(&keyboard_);
    hvxhid_close_endpoint(&mouse_);
    if (hidctl_.descriptor >= 0) {
        while (close(hidctl_.descriptor) != 0 && errno == EINTR) {
        }
    }
}

void InputEndpoints::Start() {
    void* (*entries[])(void*) = {KeyboardThread, MouseThread};
    for (int i : {kKeyboardThread, kMouseThread}) {
        // Reset before the thread exists. Done afterwards, it could overwrite the thread's own
        // `true`, and Stop would wait forever.
        ended_[i].store(false);
        // A thread that could not be created stays marked as not started and Stop skips it; the
        // other one still runs.
        started_[i] = pthread_create(&threads_[i], nullptr, entries[i], this) == 0;
        if (!started_[i]) HV_LOG(LOG_LEVEL_ERROR, "Error pthread_create (input endpoint)");
    }
}

void InputEndpoints::Stop() {
    for (int i : {kKeyboardThread, kMouseThread}) {
        // Also makes a second call harmless, such as the destructor's after an explicit Stop.
        if (!started_[i]) continue;
        // A signal that comes before the thread blocks is lost: repeat it.
        while (!ended_[i].load()) {
            // The thread is not joined yet, so its id is still valid even if it ends just before
            // this call.
            pthread_kill(threads_[i], SIGINT);
            usleep(kStopPoll);
        }
        pthread_join(threads_[i], nullptr);
        started_[i] = false;
    }
}

void* InputEndpoints::KeyboardThread(void* self) {
    auto* input = static_cast<InputEndpoints*>(self);
    const char* id = input->id_.c_str();
    char* error = input->keyboard_error_;
    if (hvxhid_wait_for_keyboard_socket(id, error)) {
        // The two endpoints are independent: hid-control is opened even when the keyboard endpoint
        // failed, and the other way round.
        const bool keyboard = hvxhid_create_keyboard_event_endpoint(id, &input->keyboard_, error);
        if (!keyboard) HV_LOG(LOG_LEVEL_ERROR, "hvxhid_create_keyboard_event_endpoint(%s): %s", id, error);
        if (hvxhid_create_hidctl_read_endpoint(id, &input->hidctl_, error)) {
            input->hidctl_ready_.store(true);
        } else {
            HV_LOG(LOG_LEVEL_ERROR, "hvxhid_create_hidctl_read_endpoint(%s): %s", id, error);
        }
        // Only an open endpoint is ready: the receive thread never writes
        // to a descriptor that is not there.
        if (keyboard) input->state_.keyboard_ready.store(1);
    }
    // Must be reached on every path, since Stop keeps signalling until it sees this flag.
    input->ended_[kKeyboardThread].store(true);
    return nullptr;
}

void* InputEndpoints::MouseThread(void* self) {
    auto* input = static_cast<InputEndpoints*>(self);
    const char* id = input->id_.c_str();
    char* error = input->mouse_error_;
    if (!hvxhid_wait_for_mouse_socket(id, error)) {
        // An empty text: the wait was ended by the link's stop, no failure.
        if (error[0] != '\0') HV_LOG(LOG_LEVEL_ERROR, "hvxhid_wait_for_mouse_socket(%s): %s", id, error);
    } else if (!hvxhid_create_mouse_event_endpoint(id, &input->mouse_, error)) {
        HV_LOG(LOG_LEVEL_ERROR, "hvxhid_create_mouse_event_endpoint(%s): %s", id, error);
    } else {
        input->state_.mouse_ready.store(1);
        // Gives the pointer a defined position before the device moves it. If the send fails, the
        // endpoint stays ready and only a log line is written.
        const HvxhidRecord centre = CentredMouseRecord(input->width_, input->height_);
        if (!hvxhid_send_mouse_event(&input->mouse_, &centre, error))
            HV_LOG(LOG_LEVEL_ERROR, "hvxhid_send_mouse_event(%s): %s", id, error);
    }
    input->ended_[kMouseThread].store(true);
    return nullptr;
}

void InputEndpoints::Deliver(SlotLink& link, std::span<const uint8_t> body) {
    HvxhidRecord record;
    char error[HVXHID_ERROR_SIZE];
    switch (DeviceInputRecord(body, record)) {
    case DeviceInput::kKeyboard:
        // Input that comes before the endpoint is open is dropped, not queued.
        if (!state_.keyboard_ready.load()) return;
        // Repeated only when a signal interrupted the send; after another error the record is
        // dropped. A mouse record is tried once.
        while (!hvxhid_send_keyboard_event(&keyboard_, &record, error) && errno == EINTR) {
        }
        return;
    case DeviceInput::kMouse:
        if (state_.mouse_ready.load()) hvxhid_send_mouse_event(&mouse_, &record, error);
        return;
    case DeviceInput::kMalformed:
        LogPeerFault(link, "Dropped an input message of %zu bytes that does not fit its type", body.size());
        return;
    case DeviceInput::kIgnored: return;
    }
}

// `out` is written only when the result is true.
bool InputEndpoints::ReadHidControl(std::span<uint8_t, HVXHID_HIDCTL_USED> out) {
    if (!hidctl_ready_.load()) return false;
    HvxhidRecord record;
    int command = 0;
    char error[HVXHID_ERROR_SIZE];
    // A record with another command is consumed by this read and not passed on.
    if (!hvxhid_receive_event(&hidctl_, &command, &record, error) || command != HVXHID_CMD_HIDCTL) return false;
    // Copies only the leading part of the record, as many bytes as `out` holds.
    std::memcpy(out.data(), &record, out.size());
    return true;
}
