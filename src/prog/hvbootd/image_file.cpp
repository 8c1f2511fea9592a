/*
 * Holds one boot file open under a reference count and reads blocks from it by offset. Open sets
 * the descriptor, size and key, which ReadAt and Matches use without the lock, so it must finish
 * before other threads use the image. The last Release deletes the object, and the destructor
 * closes the descriptor.
 */
#include "image_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "boot_folder.h"
#include "ref_count.h"

namespace {

constexpr int kIdleCountdownStart = 4;

// Once: Linux releases the descriptor even when close reports EINTR, and a
// second close could hit a descriptor another thread has just opened.
void close_once(int fd) { (void)close(fd); }

}  // namespace

CImageFile::~CImageFile() { Close(); }

bool CImageFile::Open(const BootRequest& request, const std::string& boot_folder, const char** refusal) {
    std::optional<ImageKey> key = image_key_for(request);
    if (!key || fd_ >= 0) return false;
    const std::string name = image_file_name(*key);
    const BootFile file = open_boot_file(boot_folder, name);
    // Also written on success, as null, but left untouched by the early return above.
    if (refusal) *refusal = file.refusal;
    if (file.fd < 0) return false;
    // The descriptor is not yet stored in fd_, so the destructor would not close it on this path.
    if (file.size == 0 || file.size > std::numeric_limits<uint32_t>::max()) {
        close_once(file.fd);
        return false;
    }
    fd_ = file.fd;
    size_ = static_cast<uint32_t>(file.size);
    path_ = boot_folder + "/" + name;
    key_ = std::move(*key);
    return true;
}

bool CImageFile::Matches(const BootRequest& request) const {
    const std::optional<ImageKey> key = image_key_for(request);
    return key && Matches(*key);
}

int CImageFile::AddRef() { return change_references(lock_, references_, +1); }

// The image must have been created with new, and a caller that gets 0 must not use it again.
int CImageFile::Release() {
    const int count = change_references(lock_, references_, -1);
    if (count == 0) delete this;
    return count;
}

void CImageFile::Touch() {
    std::lock_guard guard(lock_);
    idle_countdown_ = kIdleCountdownStart;
}

// After Touch, four calls return false while the countdown goes from 4 to 0, and the fifth returns
// true.
bool CImageFile::Tick() {
    std::lock_guard guard(lock_);
    if (idle_countdown_ == 0) return true;
    --idle_countdown_;
    return false;
}

bool CImageFile::ReadAt(uint32_t offset, std::span<uint8_t> out) const {
    std::fill(out.begin(), out.end(), 0);
    if (fd_ < 0) return false;
    // 64-bit arithmetic: offset + length may pass 4 GiB.
    const uint64_t end = std::min<uint64_t>(uint64_t{offset} + out.size(), size_);
    size_t done = 0;
    // With size 2500, offset 2048 and 1024 bytes wanted, end is 2500: 452 bytes are read and 572
    // stay zero. An offset at or past the size reads nothing and still succeeds.
    while (offset + uint64_t{done} < end) {
        const ssize_t got = pread(fd_, out.data() + done, end - offset - done, off_t(offset) + off_t(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            std::fill(out.begin(), out.end(), 0);
            return false;
        }
        if (got == 0) break;  // cut short on disk since it was opened
        done += size_t(got);
    }
    return true;
}

void CImageFile::Close() {
    std::lock_guard guard(lock_);
    if (fd_ >= 0) close_once(fd_);
    fd_ = -1;
    idle_countdown_ = -1;
}
