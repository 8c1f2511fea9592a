/*
 * Makes a blocking wait on a descriptor stoppable from another thread by polling a pipe beside it.
 * The byte Raise writes is never read back, so the pipe stays raised and each later Wait returns
 * false.
 */
#include "stop_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace pahost {

StopPipe::StopPipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) == 0) {
        read_ = ends[0];
        write_ = ends[1];
    }
}

StopPipe::~StopPipe() {
    if (read_ >= 0) close(read_);
    if (write_ >= 0) close(write_);
}

void StopPipe::Raise() {
    const char byte = 1;
    while (write(write_, &byte, 1) < 0 && errno == EINTR) {
    }
}

bool StopPipe::Wait(int fd, short events) const {
    for (;;) {
        pollfd waits[2] = {{read_, POLLIN, 0}, {fd, events, 0}};
        if (poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Looked at first, so a stop wins even when the descriptor is ready too.
        if (waits[0].revents) return false;
        if (waits[1].revents) return true;
    }
}

}  // namespace pahost
