// list.h - the toolkit's small linked lists: the redraw queue of a window (nodes kept and
// reused, so steady redrawing allocates nothing), plain lists appended by walking (the hot-key
// list) and two-ended lists appended at their tail (the lines of a layout group).
// Allocation failures are reported with the operation's name and code -3.
// GUI thread only.
#pragma once

struct gwListNode {
  void* data;
  gwListNode* next;
  gwListNode* prev;
};

// Two-ended list: nodes appended at the tail.
struct gwList2 {
  gwListNode* head;
  gwListNode* tail;
};

// Queue: stores data in the first free node (null data) and clears the data of the node after
// it, which becomes the new end; returns the value it cleared. Without a free node a node is
// appended and 0 returned (also when that allocation fails, after reporting "ListAddData").
void* ListAddData(gwListNode** queue, void* data);
// Appends a new node holding data after the last node; null (reported) when memory runs out.
gwListNode* ListAppendData(gwListNode** list, void* data);
// Appends a new node holding data at the tail of a two-ended list; null (reported) on failure.
gwListNode* ListBeginAppendData(gwList2* list, void* data);
// First node holding data (null data: the first free node), or null.
gwListNode* gwListFind(gwListNode* first, const void* data);
gwListNode* gwListLast(gwListNode* first);
// Empties a queue without freeing its nodes: the first node's data becomes null.
void gwListQueueClear(gwListNode* queue);
// Frees every node of a list (the data are not touched).
void gwListFree(gwListNode** list);
void gwList2Free(gwList2* list);
