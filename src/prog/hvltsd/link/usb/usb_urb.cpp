#include "link/usb/usb_urb.h"

#include <cerrno>

using linkwire::DeviceUsbMessage;

usb_urb::usb_urb(uint32_t station_id, RemoteHcdOpener opener, std::function<void()> wake)
    : station_id_(station_id), opener_(std::move(opener)), wake_(std::move(wake)), data_(linkwire::kUsbMaxTransfer) {}

usb_urb::~usb_urb() { Stop(); }

void usb_urb::putdata(const DeviceUsbMessage& message) {
    switch (message.kind) {
    case DeviceUsbMessage::Kind::kAttach: Attach(static_cast<uint8_t>(message.port)); break;
    case DeviceUsbMessage::Kind::kDetach:
        Stop();
        state_.store(UrbState::kDetached);
        break;
    case DeviceUsbMessage::Kind::kResult:
        if (!channel_ || message.value == 0) return;
        channel_->WriteResult(MakeUrbResultRecord({message.value, message.urb_id, 0, message.flag_b ? 1u : 0u}),
                              message.data);
        break;
    case DeviceUsbMessage::Kind::kStatus:
        if (channel_) channel_->WriteResult(MakeUrbResultRecord({message.value, message.urb_id, 1, 0}), {});
        break;
    default: break;
    }
}

void usb_urb::Attach(uint8_t port) {
    if (channel_) return;  // one attach per handler
    port_ = port;
    channel_ = opener_();
    channel_->Bind(station_id_);
    // Set before the thread starts, so that a stop can never come first.
    worker_running_.store(true);
    worker_ = std::thread([this] { CompletionThread(); });
    state_.store(UrbState::kAttached);
}

void usb_urb::Stop() {
    worker_running_.store(false);
    // The unbind ends a read that waits; the posts end a wait for the send
    // loop, which does not come when the port was never polled. The channel
    // closes only after the thread, so its descriptor is never reused under a read.
    if (channel_) channel_->Unbind();
    slot_free_.release();
    slot_full_.release();
    if (worker_.joinable()) worker_.join();
    channel_.reset();
}

void usb_urb::CompletionThread() {
    do {
        slot_free_.acquire();
        if (!worker_running_.load()) break;
        const ssize_t got = channel_->ReadRequest(request_, data_);
        if (got >= static_cast<ssize_t>(kUrbRecordSize)) {
            data_read_ = static_cast<size_t>(got) - kUrbRecordSize;
            request_ready_ = true;
        } else {
            const int error = errno;
            request_.fill(0);
            data_read_ = 0;
            request_ready_ = false;
            if (got < 0 && error == EINTR) worker_running_.store(false);
        }
        slot_full_.release();
        if (wake_) wake_();
    } while (worker_running_.load());
}

size_t usb_urb::Complete(std::span<uint8_t> out) {
    switch (state_.load()) {
    case UrbState::kAttached: state_.store(UrbState::kRunning); return linkwire::PutUsbPortReady(out, port_);
    case UrbState::kRunning: {
        if (!slot_full_.try_acquire()) return 0;
        size_t size = 0;
        const UrbRequest request = ReadUrbRequest(request_);
        if (request_ready_ && request.urb_id != 0)
            size = BuildUrbMessage(request, std::span(data_).first(data_read_), port_, out);
        request_ready_ = false;
        request_.fill(0);
        slot_free_.release();
        return size;
    }
    default: return 0;
    }
}
