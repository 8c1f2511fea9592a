/*
 * Runs the device's side of one connection: it connects, then reads frames (a slot header, then
 * header.length bytes of body) in a loop on the calling thread. Control bodies are read whole and
 * handed to ControlSlot; other frames go to the plug-in of their slot, which pulls the body
 * through the context's slot_rx. Sends can come from other threads, so they share the socket and
 * protected_body_ under send_mutex. A socket must be in place before Run, which ends by stopping
 * the plug-ins and joining their threads.
 */
#include "device_link.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "handshake_steps.h"
#include "linkwire/control_messages.h"
#include "linkwire/server_messages.h"
#include "socket_io.h"

namespace wyx {

using linkwire::kControlSlot;
using linkwire::kSlotHeaderSize;
using linkwire::SlotHeader;

namespace {

// read_slot_body's results.
constexpr int kBodyRead = 0;
// Kept apart from kBodyUnprotectError because SlotRx turns the two into different session codes.
constexpr int kBodyReadError = 1;
constexpr int kBodyUnprotectError = 2;
constexpr int kSlotIoFailed = 6;

// The context holds plain function pointers, which cannot carry an object, so this and the next
// wrappers find their link through the context pointer.
int c_slot_rx(ClientContext* context, SlotRxHeader* header, void* buffer, int size, int* data_offset) {
    return DeviceLink::Of(context).SlotRx(header, buffer, size, data_offset);
}

int c_slot_tx(ClientContext* context, SlotHeader* header, const void* body) {
    return DeviceLink::Of(context).SlotTx(header, body);
}

// The body is 24 bytes: command, kind, a and b fill the first 16 and the rest stays zero. Returns
// 1 when sent and 0 on failure, the reverse of slot_tx, where 0 means success.
int c_send_control_values(ClientContext* context, uint32_t a, uint32_t b) {
    uint8_t body[24] = {};
    linkwire::PutU32(body, 0, kCmdPluginMessage);
    linkwire::PutU32(body, 4, kPluginValuesKind);
    linkwire::PutU32(body, 8, a);
    linkwire::PutU32(body, 12, b);
    return DeviceLink::Of(context).SendControl(body) ? 1 : 0;
}

int c_slot_call(ClientContext* context, int slot, uint32_t a, uint32_t b) {
    return DeviceLink::Of(context).SlotCall(slot, a, b);
}

// The message has a fixed size of 16 + 260 = 276 bytes whatever the text's length. Longer texts
// are cut to 259 characters and a terminator; a null format sends an empty text.
int c_send_control_text(ClientContext* context, const char* format, va_list arguments) {
    uint8_t body[16 + kPluginTextChars] = {};
    linkwire::PutU32(body, 0, kCmdPluginMessage);
    linkwire::PutU32(body, 4, kPluginTextKind);
    linkwire::PutU32(body, 8, kPluginTextKind);
    std::vsnprintf(reinterpret_cast<char*>(body + 16), kPluginTextChars, format ? format : "", arguments);
    return DeviceLink::Of(context).SendControl(body) ? 1 : 0;
}

// Copying avoids reading the byte array through a misaligned pointer. The fields are taken in the
// host's byte order, without conversion.
SlotHeader header_of(const uint8_t (&bytes)[kSlotHeaderSize]) {
    SlotHeader header{};
    std::memcpy(&header, bytes, sizeof header);
    return header;
}

}  // namespace

DeviceLink::DeviceLink(DeviceLog& log, const ClientContext& settings, MacReader read_mac,
                       std::chrono::milliseconds receive_timeout)
    : log_(log), read_mac_(std::move(read_mac)), receive_timeout_(receive_timeout) {
    // Copied first, so that the socket, mutexes and services set below replace whatever the
    // settings held. Pointers are copied as pointers: the strings they lead to must outlive the
    // link.
    context_ = settings;
    holder_.link = this;
    // -1 means no socket; CloseSocket and both send paths test for it.
    context_.socket = -1;
    pthread_mutex_init(&context_.send_mutex, nullptr);
    pthread_mutex_init(&context_.plugin_mutex_a, nullptr);
    pthread_mutex_init(&context_.plugin_mutex_b, nullptr);
    pthread_mutex_init(&context_.plugin_mutex_c, nullptr);
    context_.slot_rx = c_slot_rx;
    context_.slot_tx = c_slot_tx;
    context_.send_control_values = c_send_control_values;
    context_.slot_call = c_slot_call;
    context_.send_control_text = c_send_control_text;
}

// The mutexes go last because CloseSocket still locks send_mutex. No run thread may be alive by
// now; Run has joined them when it returns.
DeviceLink::~DeviceLink() {
    CloseSocket();
    end_session_crypt(context_.crypt);
    pthread_mutex_destroy(&context_.send_mutex);
    pthread_mutex_destroy(&context_.plugin_mutex_a);
    pthread_mutex_destroy(&context_.plugin_mutex_b);
    pthread_mutex_destroy(&context_.plugin_mutex_c);
}

// The cast holds because context is the first member of the standard-layout Holder, so both have
// the same address. It works only for a context inside a DeviceLink, not for a copy of one.
DeviceLink& DeviceLink::Of(ClientContext* context) { return *reinterpret_cast<Holder*>(context)->link; }

void DeviceLink::CloseSocket() {
    // Wakes a sender waiting in poll, then closes under the send mutex so
    // that no sender uses a number the system may have handed out again.
    const int socket = __atomic_load_n(&context_.socket, __ATOMIC_ACQUIRE);
    if (socket < 0) return;
    shutdown(socket, SHUT_RDWR);
    pthread_mutex_lock(&context_.send_mutex);
    // Tested again under the mutex: two threads can both pass the check above, and the second must
    // not close the number again.
    if (context_.socket >= 0) {
        close(context_.socket);
        __atomic_store_n(&context_.socket, -1, __ATOMIC_RELEASE);
    }
    pthread_mutex_unlock(&context_.send_mutex);
}

// The code is written before the release store, so a thread that sees the stop flag through an
// acquire load also sees the code. A later call overwrites an earlier code.
void DeviceLink::SetCode(uint32_t code) {
    context_.session_code = code;
    __atomic_store_n(&context_.stop, 1u, __ATOMIC_RELEASE);
}

bool DeviceLink::ConnectToServer(const char* host, uint16_t port) {
    const int socket = open_connection(log_, host, port);
    if (socket < 0) {
        log_.Log(1, "(%s) error connecting to server\n", __func__);
        return false;
    }
    context_.socket = socket;
    log_.Log(1, "*** TCP socket open; we are connected. (%s)\n", __func__);
    const auto message = linkwire::BuildCliMsgA();
    // The spans only view `message`, which has to live until the last part is sent.
    const std::span bytes(message);
    // Three writes: header, command, simple descriptor.
    const struct {
        std::span<const uint8_t> part;
        const char* failure;
    } parts[] = {
        {bytes.first(kSlotHeaderSize), "(%s) error sending slot header"},
        {bytes.subspan(kSlotHeaderSize, 4), "(%s) error sending command"},
        {bytes.subspan(kSlotHeaderSize + 4), "(%s) error sending simple client desc"},
    };
    for (const auto& [part, failure] : parts) {
        if (tx(log_, socket, part.data(), part.size(), false) != long(part.size())) {
            log_.Log(1, failure, "send_simple_client_desc");
            log_.Log(1, "(%s) error sending simple client desc\n", __func__);
            // A message sent in part cannot be taken up again, so the connection is given up and
            // the context's socket returns to -1.
            CloseSocket();
            return false;
        }
    }
    log_.Log(1, "*** Simple Client Description sent. (%s)\n", __func__);
    return true;
}

void DeviceLink::InitPlugins() {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        // A non-null cap marks a slot as loaded; the other pointers are used only after this test.
        if (context_.slots[slot].cap) context_.slots[slot].init(&context_, slot);
    }
}

// Returns 0 or the session code that Run should end with. A connection closed before the first
// header byte gives kCodeServerClosed; one closed in the middle of a header gives
// kCodeNetworkError, as does a time-out.
int DeviceLink::ReadSlotHeader(SlotHeader& header) {
    uint8_t bytes[kSlotHeaderSize];
    const RxResult result = rx(log_, context_.socket, bytes, sizeof bytes, receive_timeout_);
    if (result.status == RxStatus::kComplete) {
        header = header_of(bytes);
        return 0;
    }
    log_.Log(1, "(%s) Slot header read error\n", __func__);
    // Part of the header may already have been consumed, so a further read could start in the
    // wrong place.
    if (result.status == RxStatus::kTimedOut) CloseSocket();
    if (result.status == RxStatus::kReceiveFailed) return kCodeReceiveFailed;
    if (result.status == RxStatus::kClosed && result.count == 0) return kCodeServerClosed;
    return kCodeNetworkError;
}

// Reads exactly `size` bytes and, for a protected slot, decrypts them in the buffer. Those bytes
// are handed to unprotect_packet as one packet, so a protected body has to be read in a single
// call. The plain data then starts at *data_offset, which is 0 for an unprotected slot.
int DeviceLink::ReadSlotBody(const SlotHeader& header, std::size_t size, uint8_t* buffer, int* data_offset) {
    const RxResult result = rx(log_, context_.socket, buffer, size, receive_timeout_);
    if (result.status != RxStatus::kComplete) {
        if (result.status == RxStatus::kTimedOut) CloseSocket();
        log_.Log(1, "(%s) slot body read error\n", __func__);
        return kBodyReadError;
    }
    if (data_offset) *data_offset = 0;
    // The slot number comes from the received header, so it is checked before it indexes the
    // array.
    if (header.slot < kSlotCount && context_.slots[header.slot].receive_protected) {
        std::size_t offset = 0, length = 0;
        // The mask keeps the cipher index within 0 to 3: an index of 5 would select 1.
        if (unprotect_packet(context_.crypt, buffer, size, offset, length,
                             context_.slots[header.slot].cipher_index & 3) != 0) {
            log_.Log(1, "(%s) slot body decryption error\n", __func__);
            return kBodyUnprotectError;
        }
        if (data_offset) *data_offset = int(offset);
    }
    return kBodyRead;
}

// Reads the next piece of the current body and returns its byte count. With 100 bytes remaining on
// an unprotected slot and a size of 64, the first call returns 64 and the second 36. Failures also
// set the session code and the stop flag, so Run ends once the plug-in's dispatch returns.
int DeviceLink::SlotRx(SlotRxHeader* header, void* buffer, int size, int* data_offset) {
    if (!header || !buffer || size < 0) return kSlotIoFailed;
    const uint32_t n = std::min<uint32_t>(uint32_t(size), header->remaining);
    switch (ReadSlotBody(header->header, n, static_cast<uint8_t*>(buffer), data_offset)) {
    // Run drains whatever is left here, so the count must match what was taken from the stream.
    case kBodyRead: header->remaining -= n; return int(n);
    case kBodyUnprotectError:
        log_.Log(1, "(%s) error decrypting slot body\n", "slot_rx");
        log_.Log(1, "Detected decryption error in received data\n");
        SetCode(kCodeDecryptError);
        return kSlotIoFailed;
    default:
        log_.Log(1, "(%s) error reading slot body\n", "slot_rx");
        log_.Log(1, "Detected network error in received data\n");
        SetCode(kCodeNetworkError);
        return kSlotIoFailed;
    }
}

// The caller must hold send_mutex: it guards protected_body_ and keeps another thread's frame from
// landing between this header and its body.
int DeviceLink::WriteSlot(SlotHeader& header, const void* body) {
    const void* out = body;
    if (header.slot < kSlotCount && context_.slots[header.slot].send_protected) {
        // A body whose protected form would not fit the buffer is refused.
        std::size_t length = 0;
        if (protect_packet0(context_.crypt, static_cast<const uint8_t*>(body), header.length, protected_body_,
                            sizeof protected_body_, length) != 0) {
            log_.Log(1, "(%s) error sending slot body; S%d L%u C%d N%u\n", "write_slot", header.slot, header.length,
                     header.flags, header.number);
            return kSlotIoFailed;
        }
        // The header goes out first and tells the receiver how many bytes follow, so it must carry
        // the protected length. The caller's header changes too.
        header.length = uint32_t(length);
        out = protected_body_;
    }
    if (tx(log_, context_.socket, &header, sizeof header, true) != long(sizeof header)) {
        log_.Log(1, "(%s) error sending slot header; S%d L%u C%d N%u\n", "write_slot", header.slot, header.length,
                 header.flags, header.number);
        return kSlotIoFailed;
    }
    if (tx(log_, context_.socket, out, header.length, false) != long(header.length)) {
        log_.Log(1, "(%s) error sending slot body; S%d L%u C%d N%u\n", "write_slot", header.slot, header.length,
                 header.flags, header.number);
        return kSlotIoFailed;
    }
    return int(kSlotHeaderSize + header.length);
}

// Returns 0 when the whole frame was sent, otherwise kSlotIoFailed. A null body is accepted only
// with a length of 0.
int DeviceLink::SlotTx(SlotHeader* header, const void* body) {
    if (!header || (!body && header->length != 0)) return kSlotIoFailed;
    pthread_mutex_lock(&context_.send_mutex);
    // The socket is tested under the mutex because CloseSocket may have run while this thread
    // waited.
    const int sent = context_.socket >= 0 ? WriteSlot(*header, body) : kSlotIoFailed;
    pthread_mutex_unlock(&context_.send_mutex);
    // Computed after WriteSlot, which may have changed the length: if 100 bytes became 120 when
    // protected, the header size plus 120 is expected. A caller reusing the header must set its
    // length again.
    const long expected = long(kSlotHeaderSize) + header->length;
    if (sent != expected) {
        log_.Log(1, "(%s) error bytes sent %d not equal to request size %ld\n", "slot_tx", sent, expected);
        return kSlotIoFailed;
    }
    return 0;
}

// Sends the body as it is, without the slot protection WriteSlot applies. Header and body go out
// under one lock so that frames from other threads cannot split them.
bool DeviceLink::SendControl(std::span<const uint8_t> body) {
    const SlotHeader header{uint32_t(body.size()), kControlSendFlags, kControlSlot, 0};
    if (int error = pthread_mutex_lock(&context_.send_mutex); error != 0) {
        log_.Log(1, "(%s) error locking send mutex: %s", "send_control", std::strerror(error));
        return false;
    }
    bool sent = false;
    if (context_.socket < 0 || tx(log_, context_.socket, &header, sizeof header, true) != long(sizeof header)) {
        log_.Log(1, "(%s) error sending slot header", "send_control");
    } else if (tx(log_, context_.socket, body.data(), body.size(), false) != long(body.size())) {
        log_.Log(1, "(%s) error sending command", "send_control");
    } else {
        sent = true;
    }
    if (int error = pthread_mutex_unlock(&context_.send_mutex); error != 0) {
        log_.Log(1, "(%s) error unlocking send mutex: %s", "send_control", std::strerror(error));
        return false;
    }
    return sent;
}

// Lets one plug-in call another by slot number. An invalid or empty slot gives 0, which the caller
// cannot tell from a `sass` that returned 0.
int DeviceLink::SlotCall(int slot, uint32_t a, uint32_t b) {
    if (slot < 0 || slot >= kSlotCount || !context_.slots[slot].cap) return 0;
    return context_.slots[slot].sass(&context_, a, b);
}

// Reads and discards the rest of a body so that the next read starts at a header. For 20000 bytes
// it reads 8192, 8192 and 3616; a count of 0 leaves the socket alone.
bool DeviceLink::Drain(uint32_t count) {
    uint8_t piece[kDrainPiece];
    while (count > 0) {
        const std::size_t n = std::min<std::size_t>(count, sizeof piece);
        if (rx(log_, context_.socket, piece, n, receive_timeout_).status != RxStatus::kComplete) {
            CloseSocket();
            return false;
        }
        count -= uint32_t(n);
    }
    return true;
}

// Each turn must consume one whole frame, or the next header would be read from the middle of a
// body. Every way out of the loop passes through StopPlugins.
uint32_t DeviceLink::Run() {
    std::vector<uint8_t> control(kMaxControlBody);
    while (__atomic_load_n(&context_.stop, __ATOMIC_ACQUIRE) == 0) {
        SlotHeader header{};
        if (int code = ReadSlotHeader(header); code != 0) {
            log_.Log(1, "(%s) error reading slot header\n", "slot_loop");
            log_.Log(1, "Detected network error in received data\n");
            SetCode(uint32_t(code));
            break;
        }
        if (header.slot == kControlSlot) {
            // Checked before the read because the buffer holds kMaxControlBody bytes; a body of
            // exactly 8192 still fits.
            if (header.length > kMaxControlBody) {
                log_.Log(1, "Control slot too big: %u bytes\n", header.length);
                log_.Log(1, "Detected network error in received data\n");
                SetCode(kCodeControlTooBig);
                break;
            }
            if (ReadSlotBody(header, header.length, control.data(), nullptr) != kBodyRead) {
                log_.Log(1, "(%s) error reading control slot\n", "slot_loop");
                SetCode(kCodeServerClosed);
                break;
            }
            // Taken before ControlSlot runs, since that receives the body as a writable span.
            uint32_t command = 0;
            linkwire::GetU32(std::span(control).first(header.length), 0, command);
            log_.Log(3, "*** Control slot, cmd 0x%08x\n", command);
            if (ControlSlot(std::span(control).first(header.length)) < 0) {
                log_.Log(1, "(%s) error processing control slot\n", "slot_loop");
                log_.Log(0, "Detected network error in received data\n");
                SetCode(kCodeServerClosed);
                break;
            }
            // Reached only when ControlSlot accepted the message, so a rejected one starts no
            // threads.
            if (command == linkwire::kCmdSrvMsgB) {
                log_.Log(0, "*** MAY_RUN command!!!\n");
                StartRunThreads();
            }
            continue;
        }
        // `remaining` starts at the full length and slot_rx lowers it. If no plug-in takes the
        // frame, Drain skips the entire body.
        SlotRxHeader rx_header{header, header.length};
        if (header.slot < kSlotCount && context_.slots[header.slot].cap && context_.slots[header.slot].dispatch) {
            context_.slots[header.slot].dispatch(&rx_header);
            // A failed slot_rx inside dispatch has set the flag; its code stands, and nothing more
            // is read from the stream.
            if (context_.stop) break;
            if (rx_header.remaining > 0) {
                log_.Log(0, "After dispatch; remaining: %u\n", rx_header.remaining);
            }
        } else {
            log_.Log(0, "This dispatcher is NULL!!! Skipping.\n");
        }
        if (!Drain(rx_header.remaining)) {
            log_.Log(1, "(%s) error reading slot body\n", "slot_loop");
            SetCode(kCodeNetworkError);
            break;
        }
    }
    log_.Log(1, "(%s) Shutting down all slots\n", "slot_loop");
    StopPlugins();
    return context_.session_code;
}

// A slot that already has a thread is passed over, so a repeated command does not start a second
// one. A slot whose pthread_create failed stays empty and is tried again on the next command.
void DeviceLink::StartRunThreads() {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (!context_.slots[slot].cap || run_threads_[slot]) continue;
        pthread_t thread;
        if (int error = pthread_create(&thread, nullptr, context_.slots[slot].run, nullptr); error != 0) {
            log_.Log(1, "(%s) error in pthread_create: %s\n", __func__, std::strerror(error));
            continue;
        }
        run_threads_[slot] = thread;
        log_.Log(0, "Thread created for slot %d\n", slot);
    }
}

// The order matters: every loaded plug-in is told to stop, then the socket is closed to release
// blocked senders, and only then are the threads joined. Joining earlier could wait forever on a
// blocked thread.
void DeviceLink::StopPlugins() {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (!context_.slots[slot].cap) continue;
        log_.Log(0, "(%s) Shutting down slots for Head#%u\n", __func__, context_.head);
        context_.slots[slot].stop();
    }
    // A run thread blocked in a send sees the socket shut.
    CloseSocket();
    for (auto& thread : run_threads_) {
        if (thread) pthread_join(*thread, nullptr);
        // Cleared so that the same thread is never joined twice.
        thread.reset();
    }
}

}  // namespace wyx
