/*
 * Reads a FIFO on a worker thread and copies the bytes to an optional record file. Start makes the
 * files and descriptors before the thread, so the worker finds them ready; Stop joins the thread
 * before closing what it uses.
 */
#include "fifo_source.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pahost {

FifoSource::FifoSource(std::string fifo, std::string control, std::string record)
    : fifo_path_(std::move(fifo)), control_path_(std::move(control)), record_path_(std::move(record)) {}

FifoSource::~FifoSource() { Stop(); }

bool FifoSource::Start() {
    if (!stop_.Valid()) return false;
    // Only our own files from an earlier run go: the sticky folder keeps others'.
    unlink(fifo_path_.c_str());
    unlink(control_path_.c_str());
    if (mkfifo(fifo_path_.c_str(), 0600) != 0) return false;
    // Read and write: the FIFO never reads as ended while no writer has it open.
    fifo_ = open(fifo_path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    // Stays -1 when the FIFO did not open, so the one check on control below covers both failures.
    // O_EXCL refuses a file that is still there after the unlink.
    const int control = fifo_ >= 0 ? open(control_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600) : -1;
    if (!record_path_.empty() && control >= 0)
        record_ = open(record_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Only the file's presence matters, so its descriptor is not kept.
    if (control >= 0) close(control);
    if (control < 0 || (!record_path_.empty() && record_ < 0)) {
        // No worker runs yet, so Stop only closes descriptors and the files need their own
        // removal.
        Stop();
        RemoveFiles();
        return false;
    }
    worker_ = std::thread([this] { Read(); });
    return true;
}

void FifoSource::Stop() {
    if (worker_.joinable()) {
        stop_.Raise();
        worker_.join();
        RemoveFiles();
    }
    if (fifo_ >= 0) close(fifo_);
    if (record_ >= 0) close(record_);
    fifo_ = record_ = -1;
}

void FifoSource::RemoveFiles() {
    unlink(fifo_path_.c_str());
    unlink(control_path_.c_str());
}

void FifoSource::Read() {
    char buffer[4096];
    while (stop_.Wait(fifo_, POLLIN)) {
        const ssize_t n = read(fifo_, buffer, sizeof buffer);
        // Nothing to read after all, or an interrupted read: wait again.
        if (n <= 0) continue;
        if (record_ >= 0 && write(record_, buffer, static_cast<size_t>(n)) != n) break;
    }
}

}  // namespace pahost
