// Creation of keyed SysV objects that refuses to inherit someone else's
// object: keys are station ids and easy to guess, so an object left under
// the key by another user is removed, never adopted.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace kdrv {

// A shared-memory segment of at least `size` bytes; -1 on failure, also
// when this user's own segment under the key is smaller than asked.
// `created` (if given) tells a new segment from this user's adopted one,
// which others may be using.
int CreateOwnedSegment(key_t key, size_t size, int mode, bool* created = nullptr);

// A message queue; -1 on failure.
int CreateOwnedQueue(key_t key, int mode);

}  // namespace kdrv
