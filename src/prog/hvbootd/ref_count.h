// The reference count of an image or a worker, changed under the object's
// own lock; the caller destroys the object when the new count is 0, after
// the lock is given back.
#pragma once

#include <mutex>

template <class Mutex>
int change_references(Mutex& lock, int& references, int delta) {
    std::lock_guard guard(lock);
    references += delta;
    return references;
}
