// Lets a module's worker thread wait on its descriptor and still end at once
// when the host stops the module.
#pragma once

namespace pahost {

class StopPipe {
public:
    StopPipe();
    ~StopPipe();
    StopPipe(const StopPipe&) = delete;
    StopPipe& operator=(const StopPipe&) = delete;

    bool Valid() const { return read_ >= 0; }
    void Raise();
    // Waits until `fd` reports one of `events` (true) or the pipe is raised
    // (false). Error and hang-up count as ready, for the caller's I/O to see.
    bool Wait(int fd, short events) const;

private:
    int read_ = -1;
    int write_ = -1;
};

}  // namespace pahost
