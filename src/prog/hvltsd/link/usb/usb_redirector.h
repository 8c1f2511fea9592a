// The USB redirection of a station link: up to three ports of the device,
// each carried by a port handler. The receive thread hands every USB-slot
// message to Receive; the send loop asks NextMessage for one message per
// pass, the ports taking turns. Nothing is sent before the session's user
// part has started (MarkReady), and then the hello comes first.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

#include "link/usb/usb_urb.h"

class UsbRedirector {
public:
    explicit UsbRedirector(RemoteHcdOpener opener);
    // Deletes the handlers of all ports (each unbinds and closes its channel).
    ~UsbRedirector();
    UsbRedirector(const UsbRedirector&) = delete;
    UsbRedirector& operator=(const UsbRedirector&) = delete;

    // `version_word`: high half and low half of the channel's version.
    void Init(uint32_t version_word, uint16_t slot_flags, uint32_t station_id);
    // Ready when the channel's version is 2.4.
    void MarkReady();
    // Called from any thread when a message for the device may be waiting
    // (a port became ready, a request came from the host controller): the
    // send loop sleeps otherwise. Set before the first port.
    void SetWake(std::function<void()> wake) { wake_ = std::move(wake); }
    bool Ready() const { return ready_.load(); }

    // Link thread: the next message for the device into `out` (at least
    // linkwire::kUsbMaxMessage bytes); its size, 0 when there is none.
    size_t NextMessage(std::span<uint8_t> out);
    // Receive thread: one USB-slot body from the device. False for a body
    // that is malformed (nothing changes then).
    bool Receive(std::span<const uint8_t> body);
    // A handler for a new port: null unless the version is 2.4.
    std::unique_ptr<usb_protocol_handler> NewPort();

    // Whether port `port` has a handler (tests).
    bool HasPort(size_t port);

private:
    bool VersionSupported() const;
    // Takes the port's handler out of the table under the lock.
    std::unique_ptr<usb_protocol_handler> TakePort(size_t port);

    const RemoteHcdOpener opener_;
    std::function<void()> wake_;
    // Changed only by the receive thread, always under the lock; the link
    // thread polls under it.
    std::mutex table_mutex_;
    std::array<std::unique_ptr<usb_protocol_handler>, linkwire::kUsbPorts> ports_;
    uint16_t version_high_ = 0;
    uint16_t version_low_ = 0;
    uint16_t slot_flags_ = 0;
    uint32_t station_id_ = 0;
    size_t next_port_ = 0;
    bool hello_sent_ = false;
    std::atomic<bool> ready_{false};
};
