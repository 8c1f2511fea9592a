/*
 * Maps each channel call to one system call on a control node opened when the channel is made; a
 * failed open is logged and leaves fd_ at -1, so that later calls fail by themselves with EBADF.
 */
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "link/usb/remote_hcd_channel.h"
#include "sys/log.h"

namespace {

class RemoteHcdNode : public IRemoteHcdChannel {
public:
    explicit RemoteHcdNode(const char* path) : fd_(open(path, O_RDWR | O_CLOEXEC)) {
        if (fd_ < 0) HV_LOG(LOG_LEVEL_ERROR, "Cannot open %s: %s", path, strerror(errno));
    }
    ~RemoteHcdNode() override {
        if (fd_ >= 0) close(fd_);
    }

    bool Bind(uint32_t station_id) override {
        return ioctl(fd_, kRemoteHcdBind, static_cast<unsigned long>(station_id)) == 0;
    }
    void Unbind() override { ioctl(fd_, kRemoteHcdUnbind, 0UL); }

    ssize_t ReadRequest(std::span<uint8_t, kUrbRecordSize> record, std::span<uint8_t> data) override {
        iovec iov[2] = {{record.data(), record.size()}, {data.data(), data.size()}};
        return readv(fd_, iov, 2);
    }
    bool WriteResult(std::span<const uint8_t, kUrbRecordSize> record, std::span<const uint8_t> data) override {
        // iovec has no const pointer; writev only reads through it.
        iovec iov[2] = {{const_cast<uint8_t*>(record.data()), record.size()},
                        {const_cast<uint8_t*>(data.data()), data.size()}};
        const ssize_t size = static_cast<ssize_t>(record.size() + data.size());
        // A short write counts as failure: a 28-byte record with 512 bytes of data must return
        // 540.
        return writev(fd_, iov, data.empty() ? 1 : 2) == size;
    }

private:
    int fd_;
};

}  // namespace

RemoteHcdOpener RemoteHcdNodeOpener(const char* path) {
    // Keeps the pointer, not the text, so `path` must outlive the opener.
    return [path] { return std::make_unique<RemoteHcdNode>(path); };
}
