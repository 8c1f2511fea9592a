/*
 * Handles the device socket with blocking whole-message transfers and holds the session-crypto
 * context in an atomic pointer. Both transfer directions share one retry loop; sending adds the
 * process-wide send lock, and the message reader and the critical text are built on top. The
 * context changes hands by atomic exchange, so one that is taken out has a single owner.
 */
#include "link/framing/device_connection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

#include "link/common/link_state.h"
#include "link/framing/slot_roles.h"
#include "linkwire/control_messages.h"
#include "sys/log.h"

DeviceConnection::DeviceConnection(int socket_fd) : socket(socket_fd), process_id(static_cast<uint32_t>(getpid())) {}

// The returned unique_ptr is dropped at once, which destroys a context still attached; after an
// earlier take it is null and nothing happens.
DeviceConnection::~DeviceConnection() { TakeCryptContext(); }

// The release half of the exchange publishes the finished context to a thread that loads the
// pointer through CryptContext().
void DeviceConnection::AttachCryptContext(std::unique_ptr<cryptlib::CryptDataContext> context) {
    // Whatever was attached before goes (wiped by its destructor).
    std::unique_ptr<cryptlib::CryptDataContext> previous(
        crypt_context_.exchange(context.release(), std::memory_order_acq_rel));
}

std::unique_ptr<cryptlib::CryptDataContext> DeviceConnection::TakeCryptContext() {
    return std::unique_ptr<cryptlib::CryptDataContext>(crypt_context_.exchange(nullptr, std::memory_order_acq_rel));
}

namespace {

// Runs `transfer(done)` until `total` bytes are through, retrying after a
// signal; false when the peer closed or on another error.
template <typename Transfer>
bool transfer_all(size_t total, size_t* done_out, Transfer transfer) {
    size_t done = 0;
    bool ok = true;
    while (done < total) {
        // The callback gets the count so far: of 100 bytes with 60 through, it asks for the last
        // 40. A zero total never calls it and succeeds.
        ssize_t n = transfer(done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (!(n < 0 && errno == EINTR)) {
            ok = false;
            break;
        }
    }
    if (done_out) *done_out = done;
    return ok;
}

}  // namespace

bool DeviceConnection::SendAll(std::span<const uint8_t> data, size_t* sent) {
    // The mutex is not recursive, so a caller that already holds LinkSendLock() must not call
    // this.
    std::lock_guard lock(LinkSendLock());
    return transfer_all(data.size(), sent, [&](size_t done) {
        return send(socket, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    });
}

bool DeviceConnection::RecvAll(std::span<uint8_t> data, size_t* received, int flags) {
    return transfer_all(data.size(), received,
                        [&](size_t done) { return recv(socket, data.data() + done, data.size() - done, flags); });
}

void DeviceConnection::SendText(const char* text) {
    std::vector<uint8_t> message = linkwire::CriticalTextMessage(text);
    SendAll(message);
}

uint8_t* DeviceConnection::ReadMessage(std::span<uint8_t> buffer, uint32_t max_body, uint16_t wanted_slot) {
    if (buffer.size() < kSlotHeaderSize || buffer.size() - kSlotHeaderSize < max_body) return nullptr;
    for (;;) {
        if (!RecvAll(buffer.first(kSlotHeaderSize))) {
            HV_LOG(LOG_LEVEL_ERROR, "read error (1)");
            return nullptr;
        }
        SlotHeader header = DecodeSlotHeader(buffer.first<kSlotHeaderSize>());
        if (header.slot == wanted_slot) {
            if (header.length > max_body) {
                HV_LOG(LOG_LEVEL_ERROR, "buffer to small");
                return nullptr;
            }
            if (!RecvAll(buffer.subspan(kSlotHeaderSize, header.length))) {
                HV_LOG(LOG_LEVEL_ERROR, "read error (3)");
                return nullptr;
            }
            return buffer.data();
        }
        // A message of another slot: drain its body through the buffer.
        for (uint32_t left = header.length; left > 0;) {
            // Each chunk overwrites the buffer from its start, the skipped header included, which
            // is why the outer loop reads a fresh header.
            size_t chunk = std::min<size_t>(left, buffer.size());
            if (!RecvAll(buffer.first(chunk))) {
                HV_LOG(LOG_LEVEL_ERROR, "read error (3)");
                return nullptr;
            }
            left -= static_cast<uint32_t>(chunk);
        }
    }
}
