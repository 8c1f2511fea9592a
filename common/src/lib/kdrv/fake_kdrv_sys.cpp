/*
 * Plays the driver nodes in memory by replacing the table of system calls. The table holds plain
 * function pointers, so the static functions reach the object through current_, which is valid
 * only while the object lives. Opens succeed for the names in `nodes`, ioctls are answered from
 * `answers`, and both are recorded along with closes, failed ones included.
 */
#include "kdrv/fake_kdrv_sys.h"

#include <fcntl.h>

#include <cerrno>

FakeKdrvSys* FakeKdrvSys::current_ = nullptr;

FakeKdrvSys::FakeKdrvSys() {
    // Static, because the module keeps only the pointer to the table.
    static const KdrvSysOps ops = {&FakeKdrvSys::Open, &FakeKdrvSys::Ioctl, &FakeKdrvSys::Close, &FakeKdrvSys::Access};
    current_ = this;
    previous_ = kdrv_set_sys_ops(&ops);
}

FakeKdrvSys::~FakeKdrvSys() {
    kdrv_set_sys_ops(previous_);
    current_ = nullptr;
}

std::vector<FakeKdrvSys::Call> FakeKdrvSys::Ioctls() const {
    std::vector<Call> out;
    for (const Call& call : calls)
        if (call.op == "ioctl") out.push_back(call);
    return out;
}

int FakeKdrvSys::Open(const char* path, int flags) {
    FakeKdrvSys& self = *current_;
    Call call;
    call.op = "open";
    call.path = path;
    call.access_mode = flags & O_ACCMODE;
    if (!self.nodes.count(path)) {
        call.fd = -1;
        self.calls.push_back(call);
        errno = ENOENT;
        return -1;
    }
    // Numbers start at 100 and are not reused, so a call on a closed descriptor gets EBADF.
    call.fd = self.next_fd_++;
    self.open_[call.fd] = path;
    self.calls.push_back(call);
    return call.fd;
}

int FakeKdrvSys::Ioctl(int fd, unsigned long request, unsigned long argument) {
    FakeKdrvSys& self = *current_;
    Call call;
    call.op = "ioctl";
    call.fd = fd;
    call.request = request;
    call.argument = argument;
    auto node = self.open_.find(fd);
    call.path = node == self.open_.end() ? "" : node->second;
    self.calls.push_back(call);
    if (node == self.open_.end()) {
        errno = EBADF;
        return -1;
    }
    auto answer = self.answers.find(request);
    return answer == self.answers.end() ? 0 : answer->second(argument);
}

int FakeKdrvSys::Close(int fd) {
    FakeKdrvSys& self = *current_;
    Call call;
    call.op = "close";
    call.fd = fd;
    auto node = self.open_.find(fd);
    if (node != self.open_.end()) call.path = node->second;
    self.calls.push_back(call);
    if (node == self.open_.end()) {
        errno = EBADF;
        return -1;
    }
    self.open_.erase(node);
    return 0;
}

// Leaves no entry in `calls`.
int FakeKdrvSys::Access(const char* path, int) {
    if (current_->nodes.count(path)) return 0;
    errno = ENOENT;
    return -1;
}
