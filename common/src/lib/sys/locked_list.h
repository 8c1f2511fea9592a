// A singly linked list of pointers with its own recursive mutex.
//
// Iteration: take the list's mutex, walk with locked_list_next from the head;
// the current node may be removed with locked_list_remove_unlocked because the
// cursor has already moved on.
#pragma once

#include <pthread.h>

struct LockedListNode {
    LockedListNode* next;
    void* value;
};

struct LockedList {
    LockedListNode* head;
    pthread_mutex_t mutex;
};

void locked_list_init(LockedList* list);
void locked_list_destroy(LockedList* list);
void locked_list_lock(LockedList* list);
void locked_list_unlock(LockedList* list);
void locked_list_append(LockedList* list, void* value);
LockedListNode* locked_list_push_unique(LockedList* list, void* value);
void* locked_list_pop(LockedList* list);
bool locked_list_remove(LockedList* list, void* value);
bool locked_list_contains(LockedList* list, void* value);
void* locked_list_next(LockedListNode** cursor);
LockedListNode* locked_list_find_unlocked(LockedList* list, void* value);
void* locked_list_remove_unlocked(LockedList* list, LockedListNode* node);
