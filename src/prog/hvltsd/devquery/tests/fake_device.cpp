/*
 * Runs a scripted UDP peer on its own thread. The constructor binds two loopback sockets and
 * starts Serve, which records each datagram it receives and then hands it to the script on that
 * same thread. The script answers through either socket. The destructor writes one byte to a pipe
 * that Serve polls beside the device socket, joins the thread and only then closes the
 * descriptors.
 */
#include "fake_device.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace {

int bound_socket(const char* address, sockaddr_in* bound) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    inet_pton(AF_INET, address, &where.sin_addr);
    socklen_t length = sizeof where;
    // The port in the bind address is zero, so the system picks a free one; getsockname writes it
    // back into where, and Port reports it from there.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length) != 0) {
        throw std::runtime_error(std::string("cannot bind a UDP socket to ") + address);
    }
    if (bound) *bound = where;
    return fd;
}

}  // namespace

FakeDevice::FakeDevice(Script script) : script_(std::move(script)) {
    socket_ = bound_socket(kDeviceAddress, &address_);
    stranger_ = bound_socket(kStrangerAddress, nullptr);
    if (pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    // Started last, because Serve uses the socket and the pipe from its first poll.
    thread_ = std::thread([this] { Serve(); });
}

FakeDevice::~FakeDevice() {
    char byte = 0;
    if (write(stop_[1], &byte, 1) != 1) {
    }
    thread_.join();
    for (int fd : {socket_, stranger_, stop_[0], stop_[1]}) close(fd);
}

std::uint32_t FakeDevice::Address() const { return address_.sin_addr.s_addr; }
std::uint16_t FakeDevice::Port() const { return ntohs(address_.sin_port); }

void FakeDevice::Reply(const Bytes& datagram, const sockaddr_in& to) {
    sendto(socket_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void FakeDevice::ReplyAsStranger(const Bytes& datagram, const sockaddr_in& to) {
    sendto(stranger_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

std::vector<FakeDevice::Bytes> FakeDevice::Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
}

void FakeDevice::Serve() {
    for (;;) {
        pollfd waiting[2] = {{socket_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (poll(waiting, 2, -1) < 0) continue;
        // The stop pipe is looked at before the socket, so a request that arrives together with
        // the stop byte is left unread.
        if (waiting[1].revents) return;
        Bytes request(4096);
        sockaddr_in from{};
        socklen_t length = sizeof from;
        ssize_t n = recvfrom(socket_, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) continue;
        request.resize(static_cast<std::size_t>(n));
        {
            // The lock covers only the record and is released before the script runs, so a script
            // may call Requests without a deadlock.
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        if (script_) script_(*this, request, from);
    }
}
