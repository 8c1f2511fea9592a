// The FIFO sink module of the test host: listens on a UNIX stream socket at
// its file and writes the PCM it plays to whoever connects, from where the
// last listener left off.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "stop_pipe.h"

namespace pahost {

class FifoSink {
public:
    FifoSink(std::string path, std::string pcm);
    ~FifoSink();
    FifoSink(const FifoSink&) = delete;
    FifoSink& operator=(const FifoSink&) = delete;

    // Binds and listens at the path and starts serving; false when it cannot.
    bool Start();
    // Ends the worker and removes the socket file.
    void Stop();

private:
    void Serve();
    // Writes what is left of the PCM to `peer`; false when the peer went.
    bool Play(int peer);

    std::string path_;
    std::string pcm_;
    size_t played_ = 0;
    int listener_ = -1;
    StopPipe stop_;
    std::thread worker_;
};

}  // namespace pahost
