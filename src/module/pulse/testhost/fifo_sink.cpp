/*
 * Serves PCM over a UNIX stream socket from one worker thread, one connection at a time. Start
 * makes the listener and the thread; the worker accepts a peer, plays to it and returns to the
 * listener when that peer goes. Every blocking point is a wait on the stop pipe, so Stop can end
 * the worker anywhere. A listener_ of -1 marks the sink as not running.
 */
#include "fifo_sink.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pahost {

FifoSink::FifoSink(std::string path, std::string pcm) : path_(std::move(path)), pcm_(std::move(pcm)) {}

FifoSink::~FifoSink() { Stop(); }

bool FifoSink::Start() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path as long as sun_path is refused too, because the copy below includes the terminating
    // NUL.
    if (!stop_.Valid() || path_.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener_ < 0) return false;
    unlink(path_.c_str());  // our own socket from an earlier run; the sticky folder keeps others' files
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 4) != 0) {
        close(listener_);
        listener_ = -1;
        return false;
    }
    worker_ = std::thread([this] { Serve(); });
    return true;
}

void FifoSink::Stop() {
    if (listener_ < 0) return;
    stop_.Raise();
    // The worker polls listener_, so it must end before the descriptor is closed.
    worker_.join();
    close(listener_);
    listener_ = -1;
    unlink(path_.c_str());
}

void FifoSink::Serve() {
    while (stop_.Wait(listener_, POLLIN)) {
        const int peer = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (peer < 0) continue;
        // All played: hold the connection until the peer or the host ends it.
        if (Play(peer)) stop_.Wait(peer, POLLRDHUP);
        close(peer);
    }
}

bool FifoSink::Play(int peer) {
    while (played_ < pcm_.size()) {
        if (!stop_.Wait(peer, POLLOUT)) return false;
        const ssize_t n = send(peer, pcm_.data() + played_, pcm_.size() - played_, MSG_NOSIGNAL);
        if (n > 0) {
            // A send may take only part of the rest; the count outlives the connection, so the
            // next peer continues at this byte.
            played_ += static_cast<size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
    }
    return true;
}

}  // namespace pahost
