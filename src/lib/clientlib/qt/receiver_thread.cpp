#include "clientlib/qt/receiver_thread.h"

#include "clientlib/keld_replies.h"
#include "clientlib/qt/discovery_thread.h"
#include "sys/datagram_receive.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr std::uint32_t kAllHostsGroup = 0xE0000001;  // 224.0.0.1
constexpr int kReceiveTimeoutMs = 100;

// Asks for the buffer; as far as the system's limit allows, and beyond it
// where the process may (CAP_NET_ADMIN).
void raise_receive_buffer(int fd) {
    int size = kReceiverSocketBuffer;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    int got = 0;
    socklen_t length = sizeof got;
    // The kernel reports twice what it grants.
    if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &got, &length) == 0 && got / 2 < size) {
        setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
    }
}

void join_all_hosts(int fd) {
    in_addr any{};
    any.s_addr = htonl(INADDR_ANY);
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &any, sizeof any);
    ip_mreq group{};
    group.imr_multiaddr.s_addr = htonl(kAllHostsGroup);
    group.imr_interface.s_addr = htonl(INADDR_ANY);
    setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group);
    const unsigned char off = 0;
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &off, sizeof off);
}

}  // namespace

ReceiverThread::ReceiverThread(Locator* locator, std::uint32_t interface_filter)
    : locator_(locator), interface_filter_(interface_filter) {}

ReceiverThread::~ReceiverThread() {
    CloseSocket();
    Join();
    const int fd = socket_.exchange(-1);
    if (fd >= 0) close(fd);
}

void ReceiverThread::Start() {
    if (!locator_ || thread_.joinable()) return;
    Open();
    if (socket_ < 0) return;
    thread_ = start_discovery_thread("receiver", [this] { run(); });
}

void ReceiverThread::Open() {
    std::lock_guard lock(lock_);
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0) {
        if (locator_->SearchPlan().method == kSearchMulticast) join_all_hosts(fd);
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
        timeval timeout{0, kReceiveTimeoutMs * 1000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        raise_receive_buffer(fd);
    }
    socket_ = fd;
    running_ = true;
}

void ReceiverThread::CloseSocket() {
    std::lock_guard lock(lock_);
    running_ = false;
    const int fd = socket_;
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
}

void ReceiverThread::Join() {
    if (thread_.joinable()) thread_.join();
}

void ReceiverThread::run() {
    while (running_) Receive();
    std::lock_guard lock(lock_);
    const int fd = socket_.exchange(-1);
    if (fd >= 0) close(fd);
}

void ReceiverThread::Receive() {
    sockaddr_in from{};
    std::uint32_t interface_address = 0;
    const ssize_t n = receive_datagram_with_local_address(socket_, buffer_, MSG_TRUNC, from, interface_address);
    if (n < static_cast<ssize_t>(kKeldInfoReplySize)) return;
    // MSG_TRUNC gives the datagram's own length: a 1,036-byte test must not
    // pass a larger datagram cut to fit.
    const std::size_t length = static_cast<std::size_t>(n);
    HandleDatagram(std::span(buffer_.data(), std::min(length, buffer_.size())), length, from, interface_address);
}

void ReceiverThread::HandleDatagram(std::span<const std::uint8_t> datagram, std::size_t length, const sockaddr_in& from,
                                    std::uint32_t interface_address) {
    if (length < kKeldInfoReplySize || datagram.size() < kKeldInfoReplySize) return;
    if (keld_is_discovery_reply(datagram)) {
        KeldDevOrigin origin{};
        origin.device = from;
        socklen_t local_length = sizeof origin.local;
        getsockname(socket_, reinterpret_cast<sockaddr*>(&origin.local), &local_length);
        origin.interface_address = interface_address;
        std::lock_guard lock(lock_);
        locator_->OnDeviceReply(datagram.first<kKeldInfoReplySize>(), origin);
    } else if (length == kKeldBootAnswerSize) {
        OnBootAnswer(datagram, from, interface_address);
    }
}

void ReceiverThread::OnBootAnswer(std::span<const std::uint8_t> datagram, const sockaddr_in& from,
                                  std::uint32_t interface_address) {
    const auto answer = keld_parse_boot_answer(datagram);
    if (!answer) return;
    // Kept with the answering server's address, which is what a device's
    // bound-server address names; the local interface would only match
    // devices bound to this host.
    const QString name = QString::fromLatin1(answer->name.c_str());
    std::lock_guard lock(lock_);
    locator_->AddBootServerWith(from.sin_addr.s_addr, name, QString(), interface_address != interface_filter_);
}
