// Watches the daemon text buffers a test hands to the code under test: each
// one must be wiped (every byte zero) before its memory is let go. The test
// binary links with -Wl,--wrap for wipe_bytes, so every wipe made by the
// buffers passes through here.
#pragma once

#include <cstddef>
#include <vector>

namespace wipe_watch {

// Starts watching the allocation at `units`.
void Watch(const void* units);
// The watched allocations not wiped yet.
std::vector<const void*> Unwiped();
// Forgets every watched allocation.
void Reset();

}  // namespace wipe_watch
