#include "wipe_watch.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

namespace {

std::mutex watch_mutex;
std::vector<const void*> watched;
// Set when a watched allocation was handed to the wipe but came back with
// a byte left standing.
bool wipe_failed = false;

}  // namespace

extern "C" void __real__Z10wipe_bytesPvm(void* bytes, size_t size);

// wipe_bytes(void*, size_t), reached through the linker's wrap.
extern "C" void __wrap__Z10wipe_bytesPvm(void* bytes, size_t size) {
    __real__Z10wipe_bytesPvm(bytes, size);
    const auto* first = static_cast<const uint8_t*>(bytes);
    const bool zero = std::all_of(first, first + size, [](uint8_t byte) { return byte == 0; });
    std::lock_guard lock(watch_mutex);
    const auto found = std::find(watched.begin(), watched.end(), bytes);
    if (found == watched.end()) return;
    if (zero)
        watched.erase(found);
    else
        wipe_failed = true;
}

namespace wipe_watch {

void Watch(const void* units) {
    std::lock_guard lock(watch_mutex);
    if (std::find(watched.begin(), watched.end(), units) == watched.end()) watched.push_back(units);
}

std::vector<const void*> Unwiped() {
    std::lock_guard lock(watch_mutex);
    std::vector<const void*> left = watched;
    if (wipe_failed) left.push_back(nullptr);
    return left;
}

void Reset() {
    std::lock_guard lock(watch_mutex);
    watched.clear();
    wipe_failed = false;
}

}  // namespace wipe_watch
