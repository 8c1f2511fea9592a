/*
 * Moves references between holders and objects under one process-wide spin lock. Whether an object
 * dies is decided with the lock held, but the delete runs after its release, because a destructor
 * may drop holders of its own and they take the same non-recursive lock.
 */
#include "pointer_object.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>

namespace {

// One spin lock for every count of every object in the process.
std::atomic<int> g_reference_lock{0};

void reference_lock() {
    int expected = 0;
    while (!g_reference_lock.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
        // A failed exchange stores the value it saw in expected; without this reset the next try
        // would swap 1 for 1 and enter a held lock.
        expected = 0;
        sched_yield();
    }
}

void reference_unlock() { g_reference_lock.fetch_sub(1, std::memory_order_release); }

// A fork while another thread holds the lock would leave the child spinning
// for ever: hold it across fork so that both sides start with it free.
struct ForkGuard {
    ForkGuard() { pthread_atfork(reference_lock, reference_unlock, reference_unlock); }
} g_fork_guard;

void add_reference(CxPointerObject* object, int& count) {
    if (!object) return;
    reference_lock();
    ++count;
    reference_unlock();
}

}  // namespace

int CxPointerObject::RefCount() const {
    reference_lock();
    int count = ref_count_;
    reference_unlock();
    return count;
}

void CxPointerObject::DeleteIfUnreferenced(CxPointerObject* object) {
    if (!object) return;
    reference_lock();
    bool unreferenced = object->ref_count_ < 1;
    reference_unlock();
    if (unreferenced) delete object;
}

CxAutoPointer::CxAutoPointer(CxPointerObject* object) : object_(object) {
    if (object_) add_reference(object_, object_->ref_count_);
}

CxAutoPointer::CxAutoPointer(const CxAutoPointer& other) : CxAutoPointer(other.object_) {}

CxAutoPointer& CxAutoPointer::operator=(const CxAutoPointer& other) {
    Assign(other.object_);
    return *this;
}

CxAutoPointer::~CxAutoPointer() { Reset(); }

void CxAutoPointer::Assign(CxPointerObject* object) {
    CxPointerObject* doomed = nullptr;
    reference_lock();
    if (object) ++object->ref_count_;
    if (object_) {
        // The last reference is not counted down, the object is just marked for deletion.
        // Assigning the held object again goes from 1 to 2 and back to 1, so it survives.
        if (object_->ref_count_ >= 2) {
            --object_->ref_count_;
        } else {
            doomed = object_;
        }
    }
    reference_unlock();
    object_ = object;
    delete doomed;
}

void CxAutoPointer::Reset() { ResetAndGet(); }

CxPointerObject* CxAutoPointer::ResetAndGet() {
    CxPointerObject* object = object_;
    if (!object) return nullptr;
    object_ = nullptr;
    reference_lock();
    if (object->ref_count_ >= 2) {
        --object->ref_count_;
        reference_unlock();
        // The pointer returned carries no reference: it stays valid only while another holder
        // keeps the object.
        return object;
    }
    reference_unlock();
    delete object;
    return nullptr;
}

CxPointerObject* CxAutoPointer::Detach() {
    CxPointerObject* object = object_;
    if (!object) return nullptr;
    object_ = nullptr;
    reference_lock();
    // The count may reach 0 with the object alive; DeleteIfUnreferenced can destroy it later.
    --object->ref_count_;
    reference_unlock();
    return object;
}
