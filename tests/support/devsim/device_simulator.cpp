/*
 * Answers for simulated devices over UDP from one serving thread. The constructor binds the
 * sockets and starts serve(), which polls them; receive() logs a datagram, tells the observer and
 * hands it to answer() or answer_boot_query(). Those queue answers in pending_, and send_due()
 * sends them once their delay has passed. pending_ is touched by the serving thread alone, while
 * received_ and the devices in config_ are shared with callers and guarded by mutex_. The order of
 * sockets_ matters: the wildcard socket first, then one per device, then the boot sockets.
 */
#include "device_simulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "clientlib/keld_replies.h"
#include "sim_responder.h"

namespace devsim {
namespace {

// Larger than any UDP datagram over IPv4, so nothing is ever cut.
constexpr std::size_t kReceiveBuffer = 65536;

std::string address_text(std::uint32_t address) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{address};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

// Address is in network byte order, port in host order; port 0 lets the kernel pick a free one. On
// failure it throws and leaves no descriptor open.
int bound_socket(std::uint32_t address, std::uint16_t port, bool shared) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_UDP);
    if (fd < 0) throw std::runtime_error(std::string("socket: ") + strerror(errno));
    const int on = 1;
    // The wildcard socket and the devices' sockets bind the same port, which Linux refuses unless
    // they all set this option.
    if (shared) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // Makes the kernel attach the local address to a datagram; receive() reads it for the boot
    // answer.
    setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = address;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
        // The text is taken before close(), which may overwrite errno.
        const std::string why = strerror(errno);
        close(fd);
        throw std::runtime_error("bind " + address_text(address) + ":" + std::to_string(port) + ": " + why);
    }
    return fd;
}

}  // namespace

DeviceSimulator::DeviceSimulator(SimulatorConfig config, Observer observer)
    : config_(std::move(config)), observer_(std::move(observer)) {
    try {
        // Must stay the first entry: answer() finds the socket of device i at sockets_[i + 1], so
        // device 0 is at index 1.
        sockets_.push_back({bound_socket(INADDR_ANY, config_.device_port, true), std::nullopt, false});
        for (std::size_t i = 0; i < config_.devices.size(); ++i) {
            const std::uint32_t address = config_.devices[i].address;
            sockets_.push_back({bound_socket(address, config_.device_port, true), i, false});
            // Same address, but a port the kernel chooses. It is used for sending and is not
            // polled.
            other_port_fds_.push_back(bound_socket(address, 0, false));
        }
        if (config_.boot_server_name) {
            sockets_.push_back({bound_socket(INADDR_ANY, config_.boot_port, true), std::nullopt, true});
            if (config_.boot_address) {
                const int own = bound_socket(*config_.boot_address, config_.boot_port, true);
                // back() is still the wildcard boot socket here, so this must come before the next
                // push_back. The descriptor is closed through its own entry in sockets_, not
                // through answer_fd.
                sockets_.back().answer_fd = own;
                sockets_.push_back({own, std::nullopt, true});
            }
        }
        if (pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the descriptors
        // are closed here.
        for (const Socket& s : sockets_) close(s.fd);
        for (int fd : other_port_fds_) close(fd);
        throw;
    }
    // Started last, because serve() reads sockets_ and stop_ without a lock.
    thread_ = std::thread([this] { serve(); });
}

DeviceSimulator::~DeviceSimulator() {
    // The byte wakes poll() in serve(). The join has to precede the closes, or the thread could
    // still use a closed descriptor. Answers not yet due are dropped.
    const char stop = 1;
    (void)!write(stop_[1], &stop, 1);
    thread_.join();
    for (const Socket& s : sockets_) close(s.fd);
    for (int fd : other_port_fds_) close(fd);
    close(stop_[0]);
    close(stop_[1]);
}

std::vector<SimReceived> DeviceSimulator::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

// Rechecks a copy of the log every 10 ms, so `match` runs without the lock and may see the same
// datagram repeatedly. The log is searched before the deadline is tested: a datagram already
// logged is found even with a zero timeout.
bool DeviceSimulator::wait_for(const std::function<bool(const SimReceived&)>& match,
                               std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        for (const SimReceived& r : received()) {
            if (match(r)) return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

SimDevice DeviceSimulator::device(std::size_t index) const {
    // The serving thread may be changing the device. An index out of range throws
    // std::out_of_range.
    std::lock_guard lock(mutex_);
    return config_.devices.at(index);
}

void DeviceSimulator::serve() {
    std::vector<pollfd> fds;
    // fds keeps the order of sockets_, so fds[i] belongs to sockets_[i]; the stop pipe comes last.
    for (const Socket& s : sockets_) fds.push_back({s.fd, POLLIN, 0});
    fds.push_back({stop_[0], POLLIN, 0});
    for (;;) {
        int timeout = -1;
        if (!pending_.empty()) {
            auto next = pending_.front().due;
            for (const Pending& p : pending_) next = std::min(next, p.due);
            // Rounded up: 2.3 ms left waits 3 ms. Rounding down would wake too early and spin with
            // a zero timeout. An overdue answer gives 0.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(next - std::chrono::steady_clock::now());
            timeout = static_cast<int>(std::max<std::int64_t>(0, left.count()));
        }
        const int ready = poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno != EINTR) return;
        if (fds.back().revents) return;
        for (std::size_t i = 0; ready > 0 && i < sockets_.size(); ++i) {
            // Takes one datagram per pass; poll() reports the socket again while more are queued.
            if (fds[i].revents & POLLIN) receive(sockets_[i]);
        }
        send_due();
    }
}

void DeviceSimulator::receive(const Socket& socket) {
    std::vector<std::uint8_t> buffer(kReceiveBuffer);
    SimReceived r;
    iovec data{buffer.data(), buffer.size()};
    char ancillary[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr message{};
    message.msg_name = &r.source;
    message.msg_namelen = sizeof r.source;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = ancillary;
    message.msg_controllen = sizeof ancillary;
    // With MSG_TRUNC the result is the datagram's full length, even if it exceeds the buffer.
    const ssize_t n = recvmsg(socket.fd, &message, MSG_TRUNC);
    if (n < 0) return;
    std::uint32_t local_address = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            in_pktinfo info;
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            // The local address the datagram came in on, which for a broadcast differs from the
            // destination in its header.
            local_address = info.ipi_spec_dst.s_addr;
        }
    }
    r.length = static_cast<std::size_t>(n);
    buffer.resize(std::min(r.length, buffer.size()));
    r.bytes = buffer;
    r.device = socket.device;
    sockaddr_in local{};
    socklen_t local_length = sizeof local;
    getsockname(socket.fd, reinterpret_cast<sockaddr*>(&local), &local_length);
    r.local_port = ntohs(local.sin_port);
    {
        // Released before the observer runs, so the observer may call received() without deadlock.
        std::lock_guard lock(mutex_);
        received_.push_back(r);
    }
    if (observer_) observer_(r);

    if (socket.boot) {
        answer_boot_query(socket, buffer, r.source, local_address);
    } else if (socket.device) {
        answer(*socket.device, buffer, r.source);
    } else {
        // A datagram on the wildcard socket is put to every device, as a broadcast would be.
        for (std::size_t i = 0; i < config_.devices.size(); ++i) answer(i, buffer, r.source);
    }
}

void DeviceSimulator::answer(std::size_t device, const std::vector<std::uint8_t>& request, const sockaddr_in& to) {
    std::vector<SimReply> replies;
    {
        // sim_answer() works on the stored device itself, which device() may be copying from
        // another thread.
        std::lock_guard lock(mutex_);
        replies = sim_answer(config_.devices[device], request, config_.seeds);
    }
    // The device's own unicast socket, so the answer comes from its address.
    const int own = sockets_[device + 1].fd;
    const auto now = std::chrono::steady_clock::now();
    for (SimReply& reply : replies) {
        int fd = reply.from_other_port ? other_port_fds_[device] : own;
        // Takes precedence over from_other_port; an index beyond the devices is ignored.
        if (reply.from_device && *reply.from_device < config_.devices.size()) fd = sockets_[*reply.from_device + 1].fd;
        pending_.push_back({now + reply.delay, fd, to, std::move(reply.bytes)});
    }
}

void DeviceSimulator::answer_boot_query(const Socket& socket, const std::vector<std::uint8_t>& request,
                                        const sockaddr_in& to, std::uint32_t local_address) {
    // Anything else sent to the boot port is logged but gets no answer.
    if (!keld_is_boot_query(request)) return;
    const int from = socket.answer_fd >= 0 ? socket.answer_fd : socket.fd;
    pending_.push_back(
        {std::chrono::steady_clock::now(), from, to,
         keld_build_boot_answer(*config_.boot_server_name, config_.boot_address.value_or(local_address))});
}

void DeviceSimulator::send_due() {
    // Read once, so the whole pass judges by the same time. An answer not yet due does not hold up
    // later ones: with delays of 50 ms and 0, the second leaves first.
    const auto now = std::chrono::steady_clock::now();
    // In order of arrival, so the heads of a Z610 answer in their order.
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->due > now) {
            ++it;
            continue;
        }
        sendto(it->fd, it->bytes.data(), it->bytes.size(), 0, reinterpret_cast<const sockaddr*>(&it->to),
               sizeof it->to);
        it = pending_.erase(it);
    }
}

}  // namespace devsim
