// The FIFO source module of the test host: makes the FIFO at its file, keeps
// its control file present while it reads, and appends what arrives to a
// record file (or drops it without one).
#pragma once

#include <string>
#include <thread>

#include "stop_pipe.h"

namespace pahost {

class FifoSource {
public:
    FifoSource(std::string fifo, std::string control, std::string record);
    ~FifoSource();
    FifoSource(const FifoSource&) = delete;
    FifoSource& operator=(const FifoSource&) = delete;

    // Makes the FIFO and the control file and starts reading; false when one
    // cannot be made (nothing is left behind then).
    bool Start();
    // Ends the reader and removes the FIFO and the control file.
    void Stop();

private:
    void Read();
    void RemoveFiles();

    std::string fifo_path_;
    std::string control_path_;
    std::string record_path_;
    int fifo_ = -1;
    int record_ = -1;
    StopPipe stop_;
    std::thread worker_;
};

}  // namespace pahost
