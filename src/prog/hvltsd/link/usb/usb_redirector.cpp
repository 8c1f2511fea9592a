/*
 * Routes device messages to a table of port handlers and polls those handlers in turn for messages
 * going the other way. Init must come before MarkReady, because readiness is worked out from the
 * stored version. An attach creates a handler and puts it in the table, where NextMessage finds
 * it; a detach takes it out again. Handlers are destroyed only after they have left the table,
 * with its lock released.
 */
#include "link/usb/usb_redirector.h"

using linkwire::DeviceUsbMessage;

UsbRedirector::UsbRedirector(RemoteHcdOpener opener) : opener_(std::move(opener)) {}

UsbRedirector::~UsbRedirector() {
    for (size_t port = 0; port < ports_.size(); ++port) TakePort(port).reset();
}

void UsbRedirector::Init(uint32_t version_word, uint16_t slot_flags, uint32_t station_id) {
    for (size_t port = 0; port < ports_.size(); ++port) TakePort(port).reset();
    version_high_ = static_cast<uint16_t>(version_word >> 16);
    version_low_ = static_cast<uint16_t>(version_word & 0xFFFF);
    slot_flags_ = slot_flags;
    station_id_ = station_id;
    next_port_ = 0;
    // Each Init starts a new round: the hello is due again, and nothing goes out until MarkReady
    // is called.
    hello_sent_ = false;
    ready_.store(false);
}

bool UsbRedirector::VersionSupported() const {
    return (uint32_t{version_high_} << 16 | version_low_) == linkwire::kUsbRedirectionVersion;
}

void UsbRedirector::MarkReady() {
    ready_.store(VersionSupported());
    // The wake comes even when the version is not supported; NextMessage then simply returns 0.
    if (wake_) wake_();
}

std::unique_ptr<usb_protocol_handler> UsbRedirector::NewPort() {
    if (!VersionSupported()) return nullptr;
    // The handler gets its own copy of the callback, so a later SetWake does not reach it.
    return std::make_unique<usb_urb>(station_id_, opener_, wake_);
}

std::unique_ptr<usb_protocol_handler> UsbRedirector::TakePort(size_t port) {
    std::lock_guard lock(table_mutex_);
    return std::move(ports_[port]);
}

bool UsbRedirector::HasPort(size_t port) {
    std::lock_guard lock(table_mutex_);
    return port < ports_.size() && ports_[port] != nullptr;
}

size_t UsbRedirector::NextMessage(std::span<uint8_t> out) {
    if (!ready_.load()) return 0;
    std::lock_guard lock(table_mutex_);
    if (!hello_sent_) {
        hello_sent_ = true;
        return linkwire::PutUsbHello(out);
    }
    const size_t port = next_port_;
    // The turn moves on before the slot is examined, so an empty or idle port cannot hold up the
    // others. A 0 therefore speaks for this port alone.
    next_port_ = (next_port_ + 1) % ports_.size();
    if (!ports_[port]) return 0;
    const size_t size = ports_[port]->Complete(out);
    if (size > 0) {
        uint32_t word = 0;
        // Handlers write the plain URB id; the port is merged into that word here.
        linkwire::GetU32(out, linkwire::kUsbIdOffset, word);
        linkwire::PutU32(out, linkwire::kUsbIdOffset, linkwire::UsbWordWithPort(word, static_cast<uint32_t>(port)));
    }
    return size;
}

bool UsbRedirector::Receive(std::span<const uint8_t> body) {
    const DeviceUsbMessage message = linkwire::ReadDeviceUsbMessage(body);
    switch (message.kind) {
    case DeviceUsbMessage::Kind::kMalformed: return false;
    case DeviceUsbMessage::Kind::kIgnored: return true;
    case DeviceUsbMessage::Kind::kAttach: {
        // A port outside the table is ignored, but the body was well formed, so the result is
        // still true.
        if (message.port >= ports_.size()) return true;
        // The old handler stops outside the lock: its thread may take a
        // moment to end, and the send loop must not wait for it.
        TakePort(message.port).reset();
        std::unique_ptr<usb_protocol_handler> handler = NewPort();
        if (!handler) return true;
        // The handler attaches before it enters the table, so the send loop never polls it half
        // set up and does not wait while the channel opens.
        handler->putdata(message);
        std::lock_guard lock(table_mutex_);
        ports_[message.port] = std::move(handler);
        return true;
    }
    case DeviceUsbMessage::Kind::kDetach: {
        if (message.port >= ports_.size()) return true;
        if (std::unique_ptr<usb_protocol_handler> handler = TakePort(message.port)) handler->putdata(message);
        return true;
    }
    default: {
        if (message.port >= ports_.size()) return true;
        // Only this thread changes the table, so the handler stays while it
        // is used here; the lock is left to the send loop.
        usb_protocol_handler* handler = ports_[message.port].get();
        if (handler) handler->putdata(message);
        return true;
    }
    }
}
