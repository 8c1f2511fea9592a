// The link's side of the input endpoints: two short-lived threads wait for
// the session's keyboard and mouse drivers to open their FIFOs and then open
// them for writing; the receive thread turns the device's input messages
// into records on them; the link thread relays the keyboard driver's
// hid-control (LED) records to the device.
#pragma once

#include <pthread.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "hvxhid.h"

struct LinkState;
struct SlotLink;

class InputEndpoints {
public:
    // The mouse is centred on a `width` x `height` screen when its endpoint opens.
    InputEndpoints(LinkState& state, uint32_t station_id, uint32_t width, uint32_t height);
    // Stops the threads, closes the keyboard and mouse endpoints (removing
    // their paths) and the hid-control descriptor; its FIFO stays for the
    // station's next link.
    ~InputEndpoints();
    InputEndpoints(const InputEndpoints&) = delete;
    InputEndpoints& operator=(const InputEndpoints&) = delete;

    // Starts both threads; call where the stop signals are handled.
    void Start();
    // Interrupts a thread still waiting (SIGINT) and joins both.
    void Stop();

    // Receive thread: one input-slot body. Bad bodies are logged on `link`.
    void Deliver(SlotLink& link, std::span<const uint8_t> body);

    // Link thread: one waiting hid-control record's used bytes, non-blocking;
    // false when none (or another command) was read.
    bool ReadHidControl(std::span<uint8_t, HVXHID_HIDCTL_USED> out);

private:
    static void* KeyboardThread(void* self);
    static void* MouseThread(void* self);

    LinkState& state_;
    const std::string id_;
    const uint32_t width_;
    const uint32_t height_;
    HvxhidEndpoint keyboard_{-1, ""};
    HvxhidEndpoint mouse_{-1, ""};
    HvxhidEndpoint hidctl_{-1, ""};
    std::atomic<bool> hidctl_ready_{false};
    std::array<pthread_t, 2> threads_{};
    std::array<bool, 2> started_{};
    std::array<std::atomic<bool>, 2> ended_{};
    // Error texts, one per thread.
    char keyboard_error_[HVXHID_ERROR_SIZE] = "";
    char mouse_error_[HVXHID_ERROR_SIZE] = "";
};
