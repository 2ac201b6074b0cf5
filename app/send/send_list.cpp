// send_list.cpp - the send list: line records, positions, insertion, removal and purge.
//
// Index
//   Lifecycle      SendListInit, SendListDestroy
//   Items          SendItemCreate, SendItemImage, SendItemDataLength
//   Positions      SendListItemAt ... SendListFirstLoopEnd
//   Edits          SendListInsert, SendListRemoveAt, SendListRemoveRange
//   Purge          SendListPurge with the loop-block and range repairs, SendListReplace, chains
//
// Removing lines never leaves a pointer to a freed line behind: before the removed lines are
// unlinked, every loop block and the range of a "Send Selected" run are shrunk to their
// surviving lines (see __SendListRepairBlocks). The lines themselves keep no back references.
#include "app/send/send_list.h"

#include <string.h>

#include <new>

#include "ads841/msg_image.h"
#include "plat/wait.h"

constexpr int kSendJoinRecheckMs = 1;  // a thread's end wakes no one: look this often

// ==== Lifecycle =============================================================================

// Frees the lines and the pending list and forgets the range; the caller holds the lock.
static void SendListFreeAll(SendList* list) {
  SendChain lines{list->head, list->tail};
  SendChain pending{list->pendingHead, list->pendingTail};
  SendListFreeItems(&lines);
  SendListFreeItems(&pending);
  list->head = list->tail = nullptr;
  list->pendingHead = list->pendingTail = nullptr;
  list->liveCount = 0;
  list->rangeFirst.store(nullptr);
  list->rangeLast.store(nullptr);
  ++list->generation;
}

void SendListInit(SendList* list) {
  std::lock_guard<std::recursive_mutex> guard(list->lock);
  SendListFreeAll(list);
  list->sendThread.store(0);
  list->stopRequest.store(SEND_RUN);
  list->passSent.store(0);
  list->errorCount.store(0);
  list->wait.store(0);
  list->loop.store(0);
  list->backward.store(0);
  list->errorPolicy.store(0);
  list->beginDelayMs.store(0);
}

void SendListDestroy(SendList* list) {
  // The run may still be in a library call or a notification of the window thread; its
  // thread touches the list until it leaves, so the lines are freed only after that. On the
  // window thread the wait serves the notification.
  list->stopRequest.store(SEND_STOP);
  auto left = [](void* l) { return static_cast<SendList*>(l)->threadsAlive.load() <= 0; };
  platWait(PlatWait{left, list, -1, -1, kSendJoinRecheckMs});
  std::lock_guard<std::recursive_mutex> guard(list->lock);
  SendListFreeAll(list);
}

// ==== Items =================================================================================

SendItem* SendItemCreate(const SendItem* templ) {
  SendItem* item = new (std::nothrow) SendItem{};
  if (!item) return nullptr;
  if (templ) {
    int32_t state = templ->state.load();
    item->state.store(state >= SEND_ITEM_REMOVED ? SEND_ITEM_INACTIVE : state);
    item->delayMs.store(templ->delayMs.load());
    item->loopCount.store(templ->loopCount.load());
    item->loopRemaining.store(templ->loopCount.load());
    item->loopStart.store(templ->loopStart.load());
    item->frame = templ->frame;
  }
  return item;
}

void SendItemImage(const SendItem* item, uint8_t image[ADS841_MSG_SIZE]) {
  // The image carries the length actually sent: a code above 8 goes out as 8.
  const Ads841Frame& f = item->frame;
  MsgFields m{uint16_t(f.id & ADS841_ID_STANDARD_MAX), SendItemRemote(item), uint8_t(MsgDataLength(f.len & 0x0F)), {}};
  memcpy(m.data, f.data, sizeof m.data);
  MsgImagePack(m, image);
}

int SendItemDataLength(const SendItem* item) {
  for (int i = kSendDataMax; i > 0; --i)
    if (item->frame.data[i - 1]) return i;
  return 0;
}

// ==== Positions =============================================================================

static bool __SendItemLive(const SendItem* item) { return item->state.load() < SEND_ITEM_REMOVED; }

SendItem* SendListItemAt(SendList* list, int position) {
  if (position <= 0) return nullptr;
  SendItem* item = list->head;
  for (int p = 1; item && p < position; ++p) item = item->next;
  return item && __SendItemLive(item) ? item : nullptr;
}

int SendListLivePosition(SendList* list, const SendItem* item) {
  int position = 0;
  for (SendItem* it = list->head; it; it = it->next) {
    if (!__SendItemLive(it)) continue;
    ++position;
    if (it == item) return position;
  }
  return 0;
}

SendItem* SendListLastLive(SendList* list) {
  for (SendItem* it = list->tail; it; it = it->prev)
    if (__SendItemLive(it)) return it;
  return list->tail;
}

SendItem* SendListNextLive(SendItem* from, const SendItem* stop) {
  for (SendItem* it = from; it; it = it->next)
    if (it == stop || __SendItemLive(it)) return it;
  return nullptr;
}

SendItem* SendListFirstLoopEnd(SendItem* from) {
  for (SendItem* it = from; it; it = it->next)
    if (it->loopStart.load() && __SendItemLive(it)) return it;
  return nullptr;
}

// ==== Edits =================================================================================

static void __SendListLinkAfter(SendList* list, SendItem* after, SendItem* item) {
  item->prev = after;
  item->next = after ? after->next : list->head;
  if (item->next)
    item->next->prev = item;
  else
    list->tail = item;
  if (after)
    after->next = item;
  else
    list->head = item;
}

int SendListInsert(SendList* list, int row, int copy) {
  std::lock_guard<std::recursive_mutex> guard(list->lock);
  SendItem templ{};
  SendItem* neighbour = row >= 0 ? SendListItemAt(list, row + 1) : SendListLastLive(list);
  if (copy && neighbour) {
    // The identifier and the RTR bit; the length and the data start empty.
    templ.frame.id = neighbour->frame.id;
    templ.frame.flags = neighbour->frame.flags & ADS841_FRAME_REMOTE;
    templ.delayMs.store(neighbour->delayMs.load());
  }
  SendItem* item = SendItemCreate(&templ);
  if (!item) return 0;
  ++list->liveCount;
  __SendListLinkAfter(list, row >= 0 && neighbour ? neighbour : list->tail, item);
  return 1;
}

static void __SendListMarkRemoved(SendList* list, SendItem* item) {
  item->state.store(SEND_ITEM_REMOVED);
  if (list->liveCount > 0) --list->liveCount;
}

int SendListRemoveAt(SendList* list, int position) {
  {
    std::lock_guard<std::recursive_mutex> guard(list->lock);
    SendItem* item = SendListItemAt(list, position);
    if (item) {
      __SendListMarkRemoved(list, item);
      // Without a run nothing can be positioned on the line: free it now. The engine clears
      // sendThread under this lock, so the check cannot race with the end of a run.
      if (!SendListRunActive(list)) {
        SendListPurge(list);
        return 1;
      }
    }
  }
  SendListRequestRestart(list);
  return 0;
}

int SendListRemoveRange(SendList* list, int a, int b) {
  if (a == b) return SendListRemoveAt(list, a + 1);
  int lo = a < b ? a : b;
  int hi = a < b ? b : a;
  bool marked = false;
  {
    std::lock_guard<std::recursive_mutex> guard(list->lock);
    int index = 0;
    for (SendItem* it = list->head; it && index <= hi; it = it->next) {
      if (!__SendItemLive(it)) continue;
      if (index >= lo) {
        __SendListMarkRemoved(list, it);
        marked = true;
      }
      ++index;
    }
    if (!SendListRunActive(list)) {
      SendListPurge(list);
      return marked ? 1 : 0;
    }
  }
  SendListRequestRestart(list);
  return 0;
}

void SendListRequestRestart(SendList* list) {
  // Only a running run restarts; a stop, once asked for, is never turned back into one.
  int32_t expected = SEND_RUN;
  list->stopRequest.compare_exchange_strong(expected, SEND_RESTART);
}

// ==== Purge =================================================================================

// Finds the first and the last line of [first..last] that will survive the purge. Both null
// when none does.
static void __SendSpanSurvivors(SendItem* first, SendItem* last, SendItem** outFirst, SendItem** outLast) {
  *outFirst = *outLast = nullptr;
  for (SendItem* it = first; it; it = it->next) {
    if (__SendItemLive(it)) {
      if (!*outFirst) *outFirst = it;
      *outLast = it;
    }
    if (it == last) break;
  }
}

// Before removed lines are freed, shrinks every loop block and the run's range to the lines
// that stay:
// - a removed block start moves to the block's next surviving line;
// - a removed block end hands its loop to the block's last surviving line, unless that line
//   ends a block of its own (then the outer block is dropped);
// - a block without surviving lines disappears;
// - the range shrinks the same way; a range without surviving lines becomes empty (both null).
static void __SendListRepairBlocks(SendList* list) {
  for (SendItem* end = list->head; end; end = end->next) {
    SendItem* start = end->loopStart.load();
    if (!start || (__SendItemLive(start) && __SendItemLive(end))) continue;
    SendItem *newStart, *newEnd;
    __SendSpanSurvivors(start, end, &newStart, &newEnd);
    if (newEnd == end) {
      end->loopStart.store(newStart);
      continue;
    }
    end->loopStart.store(nullptr);
    if (newEnd && !newEnd->loopStart.load()) {
      newEnd->loopCount.store(end->loopCount.load());
      newEnd->loopRemaining.store(end->loopRemaining.load());
      newEnd->loopStart.store(newStart);
    }
  }
  SendItem* first = list->rangeFirst.load();
  SendItem* last = list->rangeLast.load();
  if (first && ((!__SendItemLive(first)) || (last && !__SendItemLive(last)))) {
    SendItem *newFirst, *newLast;
    __SendSpanSurvivors(first, last ? last : first, &newFirst, &newLast);
    list->rangeFirst.store(newFirst);
    list->rangeLast.store(last ? newLast : nullptr);
  }
}

int SendListPurge(SendList* list) {
  bool any = false;
  for (SendItem* it = list->head; it && !any; it = it->next) any = !__SendItemLive(it);
  if (!any) return 0;
  __SendListRepairBlocks(list);
  SendItem* it = list->head;
  while (it) {
    SendItem* next = it->next;
    if (!__SendItemLive(it)) {
      if (it->prev)
        it->prev->next = next;
      else
        list->head = next;
      if (next)
        next->prev = it->prev;
      else
        list->tail = it->prev;
      delete it;
    }
    it = next;
  }
  ++list->generation;
  return 1;
}

void SendListReplace(SendList* list, SendChain* chain) {
  SendChain old{list->head, list->tail};
  SendListFreeItems(&old);
  ++list->generation;
  list->head = chain->head;
  list->tail = chain->tail;
  chain->head = chain->tail = nullptr;
  // The range pointed into the old lines.
  list->rangeFirst.store(nullptr);
  list->rangeLast.store(nullptr);
  SendListRecount(list);
}

void SendListRecount(SendList* list) {
  std::lock_guard<std::recursive_mutex> guard(list->lock);
  int32_t count = 0;
  for (SendItem* it = list->head; it; it = it->next)
    if (__SendItemLive(it)) ++count;
  list->liveCount = count;
}

void SendListFreeItems(SendChain* chain) {
  SendItem* it = chain->head;
  while (it) {
    SendItem* next = it->next;
    delete it;
    it = next;
  }
  chain->head = chain->tail = nullptr;
}

void SendChainAppend(SendChain* chain, SendItem* item) {
  item->next = nullptr;
  item->prev = chain->tail;
  if (chain->tail)
    chain->tail->next = item;
  else
    chain->head = item;
  chain->tail = item;
}
