// list.cpp - the toolkit's linked-list helpers (queue with reused nodes, plain and two-ended
// lists).
#include "gw/list.h"

#include <new>

#include "Common/clib/common_lib.h"

namespace {

// The node comes back unlinked; a failure is reported under the caller's name, so callers only
// have to handle null.
gwListNode* NewNode(void* data, const char* where) {
  gwListNode* node = new (std::nothrow) gwListNode{data, nullptr, nullptr};
  if (!node) ReportError(where, CLIB_ERR_ALLOC);
  return node;
}

// Links a node after the last node of a list (or makes it the head).
void LinkAtEnd(gwListNode** list, gwListNode* node) {
  // Walks the whole list, so each append costs time proportional to its length.
  gwListNode* last = gwListLast(*list);
  if (last) {
    last->next = node;
    node->prev = last;
  } else {
    *list = node;
  }
}

}  // namespace

gwListNode* gwListFind(gwListNode* first, const void* data) {
  for (gwListNode* n = first; n; n = n->next)
    if (n->data == data) return n;
  return nullptr;
}

gwListNode* gwListLast(gwListNode* first) {
  gwListNode* n = first;
  while (n && n->next) n = n->next;
  return n;
}

void* ListAddData(gwListNode** queue, void* data) {
  // Live entries end at the first null; nodes past it may still hold stale data. After clearing A,
  // B, C the nodes hold null, B, C: adding X gives X, null, C and returns B.
  gwListNode* free = gwListFind(*queue, nullptr);
  if (free) {
    free->data = data;
    if (!free->next) return nullptr;
    void* cleared = free->next->data;
    free->next->data = nullptr;
    return cleared;
  }
  if (gwListNode* node = NewNode(data, "ListAddData")) LinkAtEnd(queue, node);
  return nullptr;
}

gwListNode* ListAppendData(gwListNode** list, void* data) {
  gwListNode* node = NewNode(data, "ListAppendData");
  if (node) LinkAtEnd(list, node);
  return node;
}

gwListNode* ListBeginAppendData(gwList2* list, void* data) {
  gwListNode* node = NewNode(data, "ListBeginAppendData");
  if (!node) return nullptr;
  // A null tail means an empty list, so head and tail must change together.
  if (list->tail) {
    list->tail->next = node;
    node->prev = list->tail;
  } else {
    list->head = node;
  }
  list->tail = node;
  return node;
}

void gwListQueueClear(gwListNode* queue) {
  // Later nodes keep their old pointers, so readers must stop at the first null.
  if (queue) queue->data = nullptr;
}

void gwListFree(gwListNode** list) {
  for (gwListNode* n = *list; n;) {
    // Read before the delete, which invalidates the node.
    gwListNode* next = n->next;
    delete n;
    n = next;
  }
  *list = nullptr;
}

void gwList2Free(gwList2* list) {
  gwListFree(&list->head);
  // A stale tail would make the next append write into a freed node.
  list->tail = nullptr;
}
