/*
 * Keeps a singly linked list of untyped pointers behind one recursive mutex. The plain operations
 * lock for themselves through a scope guard. The _unlocked ones and locked_list_next take no lock
 * and expect the caller to hold it, which is how the locking operations share them. The list owns
 * its nodes but not the values they carry.
 */
#include "locked_list.h"

namespace {

// Releases the mutex on every way out of a scope, early returns and a throwing new included.
class ListGuard {
public:
    explicit ListGuard(LockedList* list) : list_(list) { pthread_mutex_lock(&list_->mutex); }
    ~ListGuard() { pthread_mutex_unlock(&list_->mutex); }
    ListGuard(const ListGuard&) = delete;
    ListGuard& operator=(const ListGuard&) = delete;

private:
    LockedList* list_;
};

}  // namespace

void locked_list_init(LockedList* list) {
    list->head = nullptr;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Recursive, so a thread that holds the list through locked_list_lock can still call the
    // operations that lock for themselves.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&list->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

// Takes no lock, so no other thread may still be using the list. The nodes are deleted, but the
// values are left to their owner.
void locked_list_destroy(LockedList* list) {
    LockedListNode* node = list->head;
    while (node) {
        LockedListNode* next = node->next;
        delete node;
        node = next;
    }
    list->head = nullptr;
    pthread_mutex_destroy(&list->mutex);
}

void locked_list_lock(LockedList* list) { pthread_mutex_lock(&list->mutex); }
void locked_list_unlock(LockedList* list) { pthread_mutex_unlock(&list->mutex); }

void locked_list_append(LockedList* list, void* value) {
    ListGuard guard(list);
    // Walks the links rather than the nodes, so an empty list needs no special case: the link to
    // fill is then head itself.
    LockedListNode** tail = &list->head;
    while (*tail) tail = &(*tail)->next;
    *tail = new LockedListNode{nullptr, value};
}

LockedListNode* locked_list_push_unique(LockedList* list, void* value) {
    ListGuard guard(list);
    // A value already present keeps its node and place. A new one goes to the front, unlike with
    // append.
    if (LockedListNode* existing = locked_list_find_unlocked(list, value)) return existing;
    list->head = new LockedListNode{list->head, value};
    return list->head;
}

void* locked_list_pop(LockedList* list) {
    ListGuard guard(list);
    LockedListNode* node = list->head;
    // Null means an empty list, but a stored null value gives the same answer.
    if (!node) return nullptr;
    list->head = node->next;
    void* value = node->value;
    delete node;
    return value;
}

bool locked_list_remove(LockedList* list, void* value) {
    ListGuard guard(list);
    // Takes out the first match only; duplicates made by append remain.
    LockedListNode* node = locked_list_find_unlocked(list, value);
    if (!node) return false;
    locked_list_remove_unlocked(list, node);
    return true;
}

bool locked_list_contains(LockedList* list, void* value) {
    ListGuard guard(list);
    return locked_list_find_unlocked(list, value) != nullptr;
}

void* locked_list_next(LockedListNode** cursor) {
    // A null result ends a walk, so a stored null value looks like the end of the list.
    if (!cursor || !*cursor) return nullptr;
    LockedListNode* node = *cursor;
    *cursor = node->next;
    return node->value;
}

LockedListNode* locked_list_find_unlocked(LockedList* list, void* value) {
    for (LockedListNode* node = list->head; node; node = node->next) {
        if (node->value == value) return node;
    }
    return nullptr;
}

void* locked_list_remove_unlocked(LockedList* list, LockedListNode* node) {
    // The node is looked for by address and not read until found, so one that is not in this list
    // changes nothing and gives null.
    for (LockedListNode** link = &list->head; *link; link = &(*link)->next) {
        if (*link == node) {
            *link = node->next;
            void* value = node->value;
            delete node;
            return value;
        }
    }
    return nullptr;
}
