// The port handlers of the USB redirection. `usb_urb` carries one attached
// port: a channel to the remote host controller bound to the station, and a
// completion thread that reads one transfer request at a time; the send
// loop turns each into one message for the device, and the device's results
// go back to the host controller.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <semaphore>
#include <span>
#include <thread>
#include <vector>

#include "link/usb/remote_hcd_channel.h"
#include "linkwire/usb_messages.h"

class usb_protocol_handler {
public:
    virtual ~usb_protocol_handler() = default;
    // Receive thread: a checked message from the device for this port.
    virtual void putdata(const linkwire::DeviceUsbMessage& message) = 0;
    // Link thread: the next message for the device into `out` (at least
    // linkwire::kUsbMaxMessage bytes); its size, 0 when there is none.
    virtual size_t Complete(std::span<uint8_t> out) = 0;
};

enum class UrbState : int { kCreated = 0, kDetached = 1, kAttached = 2, kRunning = 4 };

class usb_urb : public usb_protocol_handler {
public:
    // `wake` is called after each request from the host controller.
    usb_urb(uint32_t station_id, RemoteHcdOpener opener, std::function<void()> wake = {});
    // Stops the completion thread and closes the channel.
    ~usb_urb() override;
    usb_urb(const usb_urb&) = delete;
    usb_urb& operator=(const usb_urb&) = delete;

    void putdata(const linkwire::DeviceUsbMessage& message) override;
    size_t Complete(std::span<uint8_t> out) override;

    UrbState State() const { return state_.load(); }

private:
    void Attach(uint8_t port);
    // Ends the completion thread and closes the channel; the thread may wait
    // in its read or for the send loop, never for ever.
    void Stop();
    void CompletionThread();

    const uint32_t station_id_;
    const RemoteHcdOpener opener_;
    const std::function<void()> wake_;
    std::atomic<UrbState> state_{UrbState::kCreated};
    std::unique_ptr<IRemoteHcdChannel> channel_;
    uint8_t port_ = 0;
    std::thread worker_;
    // One request at a time, handed over through the two semaphores.
    UrbRecord request_{};
    std::vector<uint8_t> data_;
    size_t data_read_ = 0;
    bool request_ready_ = false;
    std::atomic<bool> worker_running_{false};
    // Counting, not binary: a stop posts both whatever their count.
    std::counting_semaphore<> slot_free_{1};
    std::counting_semaphore<> slot_full_{0};
};
