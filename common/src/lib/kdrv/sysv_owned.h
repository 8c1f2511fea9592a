// Creation of keyed SysV objects that refuses to inherit someone else's
// object: keys are station ids and easy to guess, so an object under the key
// that another user made, owns or can reach is removed, never adopted.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace kdrv {

// A shared-memory segment of at least `size` bytes; -1 on failure, also
// when this user's own segment under the key is smaller than asked. A
// segment under the key is adopted only when this user created it, still
// owns it, it has `mode` and nobody has it attached; any other is removed
// (its users keep their mapping, the key no longer finds it) and a new one
// made. `created` (if given) tells a new segment from an adopted one.
int CreateOwnedSegment(key_t key, size_t size, int mode, bool* created = nullptr);

// A message queue; -1 on failure. One under the key is adopted only when
// this user created it, still owns it and it has `mode`.
int CreateOwnedQueue(key_t key, int mode);

}  // namespace kdrv
