/*
 * Plays the device's end of a server connection over a TCP socket, so that a test can run the
 * handshake, send messages and look at what the server sent. A reader thread cuts the stream into
 * messages and queues them under mutex_; the waiting methods take them out from the test's thread,
 * woken by arrived_. Handshake has to succeed before protected messages can be exchanged, since it
 * fills crypt_ and then sets crypt_ready_. From then on the reader thread can also answer property
 * requests by itself, which is why sending has its own lock, send_mutex_.
 */
#include "device_test_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "handshake_steps.h"
#include "linkwire/control_messages.h"
#include "linkwire/server_messages.h"

namespace hvdev {

using linkwire::GetU32;
using linkwire::kCmdCriticalText;
using linkwire::kCmdSrvMsgA;
using linkwire::kCmdSrvMsgB;
using linkwire::kControlSlot;
using linkwire::kSlotHeaderSize;

namespace {

// A device takes no larger body; the server never sends one during tests.
constexpr uint32_t kMaxBody = 1u << 24;

// recv may return fewer bytes than asked for, so the loop goes on until size is reached. The
// peer's close or an error gives false, even after part of the data; an interrupted call is
// repeated. A size of 0 succeeds without touching the socket, as an empty body needs.
bool read_exactly(int socket, uint8_t* data, size_t size) {
    for (size_t done = 0; done < size;) {
        ssize_t n = recv(socket, data + done, size - done, 0);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The header's length counts the body alone: a body of 10 bytes gives a message of kSlotHeaderSize
// + 10 bytes with length 10.
std::vector<uint8_t> frame(uint16_t slot, std::span<const uint8_t> body, uint16_t flags) {
    std::vector<uint8_t> message(kSlotHeaderSize + body.size());
    linkwire::SlotHeader header{static_cast<uint32_t>(body.size()), flags, slot, 0};
    linkwire::PutBytes(message, 0, linkwire::RecordBytes(header));
    linkwire::PutBytes(message, kSlotHeaderSize, body);
    return message;
}

// The text of a critical-text message (its command word read already): up
// to its zero.
std::string critical_text_of(const ReceivedMessage& message) {
    // The body must hold at least the four bytes of the command word. Text without a zero runs to
    // the end of the body.
    auto text = std::span(message.body).subspan(4);
    return std::string(text.begin(), std::find(text.begin(), text.end(), uint8_t{0}));
}

}  // namespace

// The starting 0 is for a body too short to hold a command word, since the result of GetU32 is not
// checked.
uint32_t ReceivedMessage::Command() const {
    uint32_t command = 0;
    GetU32(body, 0, command);
    return command;
}

linkwire::ClientDescriptorProfile DeviceProfile::DefaultDescriptor() {
    linkwire::ClientDescriptorProfile profile;
    profile.serial = "0001234";
    profile.width = 1280;
    profile.height = 1024;
    profile.depth = 16;
    profile.video_modes = {{1280, 1024}, {1024, 768}};
    return profile;
}

// Takes over the connected socket, which the destructor closes. TCP_NODELAY sends small messages
// at once instead of holding them back to be merged.
DeviceTestClient::DeviceTestClient(int socket) : socket_(socket) {
    int on = 1;
    setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    reader_ = std::thread([this] { ReadLoop(); });
}

// The order matters: shutdown wakes a reader blocked in recv, and join waits for it. Only then may
// the descriptor be closed and crypt_ ended, as the reader uses both.
DeviceTestClient::~DeviceTestClient() {
    shutdown(socket_, SHUT_RDWR);
    if (reader_.joinable()) reader_.join();
    close(socket_);
    wyx::end_session_crypt(crypt_);
}

// Takes the port in host byte order and returns nullptr on failure. SOCK_CLOEXEC keeps programs
// the test starts from inheriting the socket and holding the connection open.
std::unique_ptr<DeviceTestClient> DeviceTestClient::ConnectLoopback(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return nullptr;
    }
    return std::make_unique<DeviceTestClient>(fd);
}

// Only ends the traffic; the descriptor stays valid for the reader until the destructor runs.
// Messages already queued can still be taken.
void DeviceTestClient::Close() { shutdown(socket_, SHUT_RDWR); }

void DeviceTestClient::ReadLoop() {
    for (;;) {
        uint8_t header_bytes[kSlotHeaderSize];
        if (!read_exactly(socket_, header_bytes, sizeof header_bytes)) break;
        linkwire::SlotHeader header{};
        std::memcpy(&header, header_bytes, sizeof header);
        // Checked before the resize, so a wrong length cannot ask for up to 4 GiB. A length of
        // exactly 16777216 still passes.
        if (header.length > kMaxBody) break;
        ReceivedMessage message;
        message.slot = header.slot;
        message.body.resize(header.length);
        if (!read_exactly(socket_, message.body.data(), message.body.size())) break;
        message.at = std::chrono::steady_clock::now();
        if (message.slot == kControlSlot && message.Command() == linkwire::kCmdPropertyRequest && crypt_ready_ &&
            answer_properties_) {
            // The body is passed as a copy, so the queued message keeps its protected bytes. The
            // request is queued whether or not the answer succeeds, and only after the attempt.
            AnswerRelayedRequest(message.body);
        }
        // Locked only here because AnswerRelayedRequest takes mutex_ itself to read mac_.
        std::lock_guard lock(mutex_);
        received_.push_back(std::move(message));
        arrived_.notify_all();
    }
    // Setting closed_ under the lock keeps a waiter from missing the wake-up between its check and
    // its sleep.
    std::lock_guard lock(mutex_);
    closed_ = true;
    arrived_.notify_all();
}

// The first four bytes are the command word in clear, the rest is protected. Unprotecting works
// inside the buffer and reports where the plain record lies, hence the offset.
bool DeviceTestClient::AnswerRelayedRequest(std::vector<uint8_t> body) {
    if (body.size() < 4) return false;
    size_t offset = 0, length = 0;
    if (wyx::unprotect_packet(crypt_, body.data() + 4, body.size() - 4, offset, length, 0) != 0) return false;
    linkwire::PropertyRecord record{};
    if (!linkwire::GetBytes(std::span(body).subspan(4 + offset, length), 0, linkwire::RecordBytes(record))) {
        return false;
    }
    std::optional<linkwire::MacAddress> mac;
    {
        // The address is copied out so that mutex_ is free again while the reply is built and
        // sent.
        std::lock_guard lock(mutex_);
        mac = mac_;
    }
    auto reply = linkwire::AnswerPropertyRequest(linkwire::kCmdPropertyRequest, record, mac);
    if (!reply) return false;
    if (!reply->is_protected) return SendControl(linkwire::PlainPropertyReplyBody(*reply));
    return SendProtectedControl(reply->command, linkwire::PropertyReplyPayload(*reply));
}

bool DeviceTestClient::SendProtected(uint16_t slot, std::span<const uint8_t> body) {
    // Leaves room for the protected form to be longer than the plain one: 100 bytes get a buffer
    // of 109, which is then cut to the length reported.
    std::vector<uint8_t> out(body.size() + 9);
    size_t length = 0;
    if (wyx::protect_packet0(crypt_, body.data(), body.size(), out.data(), out.size(), length) != 0) return false;
    out.resize(length);
    return Send(slot, out);
}

std::optional<std::vector<uint8_t>> DeviceTestClient::Unprotected(const ReceivedMessage& message,
                                                                  unsigned cipher_index) {
    // Works on a copy, so the message stays as received and can be tried again with another
    // cipher_index.
    std::vector<uint8_t> body = message.body;
    size_t offset = 0, length = 0;
    if (wyx::unprotect_packet(crypt_, body.data(), body.size(), offset, length, cipher_index) != 0) return std::nullopt;
    return std::vector<uint8_t>(body.begin() + offset, body.begin() + offset + length);
}

bool DeviceTestClient::SendRaw(std::span<const uint8_t> bytes) {
    // Held for the whole loop, so that a reply from the reader thread cannot land in the middle of
    // a test's message. MSG_NOSIGNAL turns a write to a closed connection into an error instead of
    // a SIGPIPE that would end the process.
    std::lock_guard lock(send_mutex_);
    for (size_t sent = 0; sent < bytes.size();) {
        ssize_t n = send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool DeviceTestClient::Send(uint16_t slot, std::span<const uint8_t> body, uint16_t flags) {
    return SendRaw(frame(slot, body, flags));
}

// The command word stays readable and only the payload is protected, whereas SendProtected covers
// the whole body.
bool DeviceTestClient::SendProtectedControl(uint32_t command, std::span<const uint8_t> payload) {
    std::vector<uint8_t> body(4 + payload.size() + 9);
    linkwire::PutU32(body, 0, command);
    size_t protected_length = 0;
    if (wyx::protect_packet0(crypt_, payload.data(), payload.size(), body.data() + 4, body.size() - 4,
                             protected_length) != 0) {
        return false;
    }
    body.resize(4 + protected_length);
    return SendControl(body);
}

// Takes the oldest matching message out of the queue and leaves the others in order; an empty
// match accepts any message of the slot. It runs match with mutex_ held, so match must not call
// methods that lock it.
std::optional<ReceivedMessage> DeviceTestClient::WaitFor(uint16_t slot,
                                                         const std::function<bool(const ReceivedMessage&)>& match,
                                                         std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    std::optional<ReceivedMessage> found;
    auto take = [&] {
        for (auto it = received_.begin(); it != received_.end(); ++it) {
            if (it->slot == slot && (!match || match(*it))) {
                found = std::move(*it);
                received_.erase(it);
                return true;
            }
        }
        // Reached only after the whole queue was searched, so a message that came before the close
        // is still found. After a close the wait ends early with nullopt.
        return closed_;
    };
    arrived_.wait_for(lock, timeout, take);
    return found;
}

std::optional<ReceivedMessage> DeviceTestClient::WaitForControl(uint32_t command, std::chrono::milliseconds timeout) {
    return WaitFor(
        kControlSlot, [command](const ReceivedMessage& m) { return m.Command() == command; }, timeout);
}

// Nullopt means no such message came; an empty string means one came with empty text.
std::optional<std::string> DeviceTestClient::WaitForCriticalText(std::chrono::milliseconds timeout) {
    auto message = WaitForControl(kCmdCriticalText, timeout);
    if (!message) return std::nullopt;
    return critical_text_of(*message);
}

// Returns copies and leaves the queue alone, so a later WaitFor still finds these messages.
std::vector<ReceivedMessage> DeviceTestClient::Pending(uint16_t slot) {
    std::lock_guard lock(mutex_);
    std::vector<ReceivedMessage> pending;
    for (const auto& message : received_) {
        if (message.slot == slot) pending.push_back(message);
    }
    return pending;
}

// True as soon as the reader has stopped, even with messages left in the queue.
bool DeviceTestClient::WaitClosed(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, timeout, [this] { return closed_; });
}

// The next handshake message, or the server's refusal text.
std::optional<ReceivedMessage> DeviceTestClient::WaitForHandshakeStep(uint32_t command,
                                                                      std::chrono::steady_clock::time_point end) {
    // All steps share one deadline: with 5 s in total and 2 s used, the next step may wait 3 s.
    // Past the deadline the wait is 0, which still searches the queue once.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    return WaitFor(
        kControlSlot,
        [command](const ReceivedMessage& m) { return m.Command() == command || m.Command() == kCmdCriticalText; },
        std::max(left, 0ms));
}

// Runs the steps in the order the server expects and stops at the first that fails. A refusal by
// the server ends up in critical_text, a failure noticed here in failure; accepted is set only at
// the end.
HandshakeResult DeviceTestClient::Handshake(const DeviceProfile& profile, const HandshakeFaults& faults,
                                            std::chrono::milliseconds timeout) {
    HandshakeResult result;
    auto end = std::chrono::steady_clock::now() + timeout;
    {
        // Kept for the reader thread, which needs it to answer property requests after the
        // handshake.
        std::lock_guard lock(mutex_);
        mac_ = profile.mac;
    }
    wyx::set_device_system_secret(profile.system_secret.data());
    auto refused = [&](const ReceivedMessage& message, const char* step) {
        if (message.Command() == kCmdCriticalText) {
            result.critical_text = critical_text_of(message);
        } else {
            result.failure = step;
        }
        return result;
    };

    // The comma expression stores the reason and then returns the whole result; the later steps do
    // the same.
    if (!SendRaw(linkwire::BuildCliMsgA())) return result.failure = "CliMsgA not sent", result;

    auto srv_msg_a = WaitForHandshakeStep(kCmdSrvMsgA, end);
    if (!srv_msg_a) return result.failure = "no SrvMsgA", result;
    if (srv_msg_a->Command() != kCmdSrvMsgA) return refused(*srv_msg_a, "no SrvMsgA");
    result.srv_msg_a = srv_msg_a->body;
    if (!wyx::accept_server_key(crypt_, srv_msg_a->body)) return result.failure = "SrvMsgA refused", result;

    linkwire::ClientDescriptor descriptor = linkwire::InitClientDescriptor(profile.descriptor);
    linkwire::WriteCapabilityWords(descriptor, profile.descriptor);
    if (wyx::make_check_value(descriptor, crypt_) != 0) return result.failure = "no random salt", result;
    // The value is replaced while the descriptor is still plain, before its sections are
    // encrypted.
    if (faults.marker_check_value) {
        std::copy(linkwire::kCheckValueMarker.begin(), linkwire::kCheckValueMarker.end(), descriptor.check_value);
    }
    wyx::put_key_block(descriptor, crypt_);
    // Set after put_key_block, so that call cannot overwrite the faulty value.
    if (faults.key_bits) descriptor.key_bits = *faults.key_bits;
    if (wyx::encrypt_desc_sections(descriptor, crypt_) != 0) return result.failure = "encrypt_desc_sections", result;
    // Flips one bit after the encryption step, so the change goes out as it is.
    if (faults.flip_section_byte) descriptor.user_name[3] ^= 0x40;
    std::vector<uint8_t> climsg_b = linkwire::BuildCliMsgB(descriptor);
    if (faults.wire_flags) {
        // The flags are patched in the finished message, behind the slot header and the four-byte
        // command word, so the earlier steps still worked with the original flags.
        linkwire::PutU16(climsg_b, kSlotHeaderSize + 4 + offsetof(linkwire::ClientDescriptor, flags),
                         *faults.wire_flags);
    }
    if (!SendRaw(climsg_b)) return result.failure = "CliMsgB not sent", result;

    auto request = WaitForHandshakeStep(linkwire::kCmdHandshakePropertyRequest, end);
    if (!request) return result.failure = "no MAC request", result;
    if (request->Command() != linkwire::kCmdHandshakePropertyRequest) return refused(*request, "");
    linkwire::PropertyRecord record{};
    if (!linkwire::ReadPlainPropertyRecord(request->body, record)) return result.failure = "short MAC request", result;
    result.mac_request_value = record.value;
    // This reply goes out unprotected, and from this thread: crypt_ready_ is not set yet, so the
    // reader leaves property requests alone.
    auto reply = linkwire::AnswerPropertyRequest(linkwire::kCmdHandshakePropertyRequest, record, profile.mac);
    if (!reply || !SendControl(linkwire::PlainPropertyReplyBody(*reply))) {
        return result.failure = "MAC reply not sent", result;
    }

    auto srv_msg_b = WaitForHandshakeStep(kCmdSrvMsgB, end);
    if (!srv_msg_b) return result.failure = "no SrvMsgB", result;
    if (srv_msg_b->Command() != kCmdSrvMsgB) return refused(*srv_msg_b, "");
    switch (wyx::accept_server_description(crypt_, srv_msg_b->body, &result.server_description)) {
    case wyx::ServerDescriptionCheck::kAccepted: break;
    case wyx::ServerDescriptionCheck::kWrongSize: return result.failure = "SrvMsgB of a wrong size", result;
    case wyx::ServerDescriptionCheck::kUndecryptable: return result.failure = "decrypt_server_desc", result;
    case wyx::ServerDescriptionCheck::kWrongHash: return result.failure = "incorrect server hash", result;
    }
    // Set only once the server's description has passed its checks; from here the reader may use
    // crypt_ to answer requests.
    crypt_ready_ = true;
    result.accepted = true;
    return result;
}

}  // namespace hvdev
