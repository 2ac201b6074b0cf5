// send_engine.cpp - the send thread and its control from the window thread.
//
// Index
//   Waiting        monotonic deadlines, sliced waits, line pacing
//   Control        the port's target and binding, SendStart, SendRange, SendRequestStop, the
//                  notification hook
//   Thread         SendThread: begin delay (__SendBeginDelay), a walk over the lines
//                  (__SendPass), end or restart (__SendRunEnd)
#include "app/send/send_engine.h"

#include <errno.h>
#include <string.h>

#include <atomic>
#include <limits>
#include <mutex>
#include <system_error>

#include "Common/clib/common_lib.h"
#include "ads841/ads841.h"
#include "Common/clib/guarded_call.h"
#include "app/can/port.h"
#include "app/can/receive.h"
#include "app/send/send_list.h"
#include "plat/pacing.h"

using ListGuard = std::lock_guard<std::recursive_mutex>;

// ==== Waiting ===============================================================================

constexpr uint64_t kNsPerMs = 1000000;

static uint64_t __SendNowNs() { return platNanoseconds(); }

// Sleeps until an absolute point of the monotonic clock: no drift from wake-up latency.
static void __SendSleepUntil(uint64_t deadlineNs) { platSleepUntilNs(deadlineNs); }

static void __SendSleepMs(uint32_t ms) { __SendSleepUntil(__SendNowNs() + ms * kNsPerMs); }

// Waits until the deadline in slices of kSendSliceMs, ending early when a stop or restart is
// requested.
static void __SendWaitSliced(SendList* list, uint64_t deadlineNs) {
  for (;;) {
    uint64_t now = __SendNowNs();
    if (now >= deadlineNs || list->stopRequest.load() != SEND_RUN) return;
    uint64_t slice = now + kSendSliceMs * kNsPerMs;
    __SendSleepUntil(slice < deadlineNs ? slice : deadlineNs);
  }
}

// The wait after a line: delayMs (a delay of 0 still waits 1 ms) counted from the moment the
// line's send call began, as one absolute deadline, so that the call's own time is part of the
// delay instead of adding to it. The gap between two sends is never shorter than the delay.
static void __SendWaitAfter(SendList* list, uint64_t sentNs, uint32_t delayMs) {
  uint64_t due = sentNs + uint64_t(delayMs ? delayMs : 1) * kNsPerMs;
  if (delayMs > kSendSliceMs)
    __SendWaitSliced(list, due);
  else if (__SendNowNs() < due)
    __SendSleepUntil(due);
}

static void __SendCountUp(std::atomic<uint64_t>* counter) {
  uint64_t value = counter->load();
  if (value != std::numeric_limits<uint64_t>::max()) counter->store(value + 1);
}

// ==== Control ===============================================================================

static std::atomic<SendNotifyHook> gSendNotifyHook{nullptr};
static std::atomic<SendSentHook> gSendSentHook{nullptr};

SendNotifyHook SendSetNotifyHook(SendNotifyHook hook) { return gSendNotifyHook.exchange(hook); }
SendSentHook SendSetSentHook(SendSentHook hook) { return gSendSentHook.exchange(hook); }

static void __SendNotify(SendList* list, int changed) {
  SendNotifyHook hook = gSendNotifyHook.load();
  if (hook) hook(list, changed);
}

static bool __SendStartThread(void (*body)(SendList*), SendList* list, std::thread::native_handle_type* handle) {
  try {
    std::thread thread(body, list);
    *handle = thread.native_handle();
    thread.detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

static int __SendMsg(uint16_t cardPort, uint8_t* frame, uint32_t wait) {
  return GuardedCall([&] { return CANSendMsg(cardPort, frame, wait); });
}

const SendEngineSysCalls kSendEngineSysDefault = {.startThread = __SendStartThread, .sendMsg = __SendMsg};
SendEngineSysCalls sendEngineSys = kSendEngineSysDefault;

void SendEngineSysRestore() { sendEngineSys = kSendEngineSysDefault; }

static void __SendThreadMain(SendList* list) {
  // The delays are the point of this thread.
  platPacingBegin(false);
  SendThread(list);
  platPacingEnd();
  // Last touch of the list: SendListDestroy waits for this before it frees the lines.
  list->threadsAlive.fetch_sub(1);
}

int SendStart(SendList* list, int cardPort) {
  ListGuard guard(list->lock);
  if (!list->head || list->liveCount <= 0) return SEND_START_EMPTY;
  if (cardPort == kSendPortNotActive) return SEND_START_NOT_ACTIVE;
  // A run still ending after a stop that gave up waiting will not send again: starting is
  // refused rather than reported for a run that is about to end.
  if (SendListRunActive(list)) return list->stopRequest.load() == SEND_STOP ? SEND_START_STOPPING : SEND_START_OK;
  list->runPort = uint16_t(cardPort & 0xFFFF);
  list->passSent.store(0);
  list->stopRequest.store(SEND_RUN);
  list->errorCount.store(0);
  if (!list->rangeFirst.load()) list->rangeLast.store(nullptr);
  // The thread cannot reach its end (which clears sendThread under this lock) before the
  // handle is recorded: the lock is held until then.
  std::thread::native_handle_type handle{};
  list->threadsAlive.fetch_add(1);
  if (!sendEngineSys.startThread(__SendThreadMain, list, &handle)) {
    list->threadsAlive.fetch_sub(1);
    LogMessage("Can`t create thread...");
    return SEND_START_NO_THREAD;
  }
  list->sendThread.store(handle);
  return SEND_START_OK;
}

int SendRange(SendList* list, int cardPort, int a, int b) {
  SendRequestStop(list, SEND_STOP);
  {
    ListGuard guard(list->lock);
    // The stopped run clears the range markers when it ends: a range stored now would be lost.
    if (SendListRunActive(list)) return SEND_START_STOPPING;
    int lo = a < b ? a : b;
    int hi = a < b ? b : a;
    SendItem* first = SendListItemAt(list, lo + 1);
    if (!first) return 0;
    SendItem* last = lo != hi ? SendListItemAt(list, hi + 1) : nullptr;
    list->rangeFirst.store(first);
    list->rangeLast.store(last ? last : first);
  }
  int result = SendStart(list, cardPort);
  if (result > 0) return 1;
  ListGuard guard(list->lock);
  list->rangeFirst.store(nullptr);
  list->rangeLast.store(nullptr);
  return result;
}

int CanPortSendTarget(const CanPort* port) { return port->active ? int(uint16_t(port->cardPort)) : kSendPortNotActive; }

static void __SendStopForPort(void* list) { SendRequestStop(static_cast<SendList*>(list), SEND_STOP); }

void SendListBindPort(SendList* list, CanPort* port) { port->sender = CanPortSender{__SendStopForPort, list}; }

void SendRequestStop(SendList* list, int mode) {
  if (mode == SEND_RESTART) {
    SendListRequestRestart(list);
    return;
  }
  list->stopRequest.store(SEND_STOP);
  // Without a run there is nothing to wait for.
  if (!SendListRunActive(list)) return;
  __SendSleepMs(10);
  if (!SendListRunActive(list)) return;
  __SendSleepMs(1);
  for (int i = 0; i < 11 && SendListRunActive(list); ++i) __SendSleepMs(20);
  // The run may outlive the wait (a notification the window thread has yet to serve, a slow
  // send). A card call in progress is waited for; any later one sees the stop under the gate.
  std::lock_guard<std::mutex> gate(list->sendGate);
}

// ==== Thread ================================================================================

// Moves to the line after a skipped or finished one; in a whole-list loop run the end wraps to
// the head. Returns null at the end of the run. Caller holds the lock.
static SendItem* __SendAdvance(SendList* list, SendItem* node, const SendItem* last, bool rangeRun, bool* wrapped) {
  *wrapped = false;
  if (node == last) return nullptr;
  SendItem* next = node->next;
  if (!next && !rangeRun && list->loop.load()) {
    next = list->head;
    *wrapped = true;
  }
  return next;
}

enum SendOutcome { SEND_LINE_SENT, SEND_LINE_FAILED, SEND_LINE_STOPPED };

// Sends one line: its frame is copied under the list lock, so that an edit cannot tear it, and
// sent outside it, so that a slow send never holds up the window thread's edits. The send
// happens under the gate only while no stop was asked for; notes when the call began.
static SendOutcome __SendLine(SendList* list, uint16_t cardPort, SendItem* node, uint64_t* sentNs) {
  uint8_t frame[ADS841_MSG_SIZE];
  {
    ListGuard guard(list->lock);
    SendItemImage(node, frame);
  }
  uint32_t wait = list->wait.load();
  {
    std::lock_guard<std::mutex> gate(list->sendGate);
    if (list->stopRequest.load() == SEND_STOP) return SEND_LINE_STOPPED;
    *sentNs = __SendNowNs();
    if (sendEngineSys.sendMsg(cardPort, frame, wait) != 0) return SEND_LINE_FAILED;
  }
  if (SendSentHook hook = gSendSentHook.load()) hook(list, cardPort, frame);
  CanReceiveSent(list, cardPort, frame);  // the bound port's consumers see it as Tx
  return SEND_LINE_SENT;
}

// The begin delay of a whole-list run; a "Send Selected" run starts at once.
static void __SendBeginDelay(SendList* list) {
  uint32_t beginDelay = list->beginDelayMs.load();
  if (!list->rangeFirst.load() && beginDelay && list->stopRequest.load() == SEND_RUN) {
    uint64_t deadline = __SendNowNs() + beginDelay * kNsPerMs;
    if (beginDelay > kSendSliceMs)
      __SendWaitSliced(list, deadline);
    else
      __SendSleepUntil(deadline);
  }
}

// One walk over the list, or over the range of a "Send Selected" run (rangeRun set), until
// its end, a stop request or a failure under "to stop". Returns the line it stopped at, null
// when it ran off the end.
static SendItem* __SendPass(SendList* list, bool* rangeRun, uint64_t* sentNs) {
  SendItem* node = nullptr;
  SendItem* last = nullptr;
  uint16_t cardPort;
  {
    ListGuard guard(list->lock);
    cardPort = list->runPort;
    node = list->rangeFirst.load();
    if (node) {
      *rangeRun = true;
      last = list->rangeLast.load();
    } else {
      node = list->head;
      list->rangeLast.store(nullptr);
    }
  }
  while (node && list->stopRequest.load() == SEND_RUN) {
    bool wrapped = false;
    if (node->state.load() != SEND_ITEM_ACTIVE) {
      node->sendFailed.store(0);
      {
        ListGuard guard(list->lock);
        node = __SendAdvance(list, node, last, *rangeRun, &wrapped);
      }
      if (wrapped) {
        if (list->passSent.load())
          list->passSent.store(0);
        else
          __SendSleepMs(kSendIdleSleepMs);
      }
      continue;
    }
    SendOutcome outcome = __SendLine(list, cardPort, node, sentNs);
    if (outcome == SEND_LINE_STOPPED) break;
    if (outcome == SEND_LINE_SENT) {
      node->sendFailed.store(0);
      __SendCountUp(&list->passSent);
    } else {
      uint32_t policy = list->errorPolicy.load();
      if (policy == SEND_POLICY_STOP || policy == SEND_POLICY_RETRY) {
        if (list->errorCount.load() == 0) list->errorCount.store(1);
        if (policy == SEND_POLICY_STOP) break;
        __SendSleepMs(kSendIdleSleepMs);
        continue;
      }
      __SendCountUp(&list->errorCount);
      node->sendFailed.store(1);
    }
    // The last line of a range waits only when it will loop back.
    bool loopsBack = node->loopStart.load() && node->loopRemaining.load();
    if (node != last || loopsBack) {
      uint32_t delay = node->delayMs.load();
      if (delay > kSendSliceMs && list->stopRequest.load() != SEND_RUN) break;
      __SendWaitAfter(list, *sentNs, delay);
      if (list->stopRequest.load() != SEND_RUN) break;
    }
    ListGuard guard(list->lock);
    if (SendItem* start = node->loopStart.load()) {
      uint32_t remaining = node->loopRemaining.load();
      if (remaining) {
        node->loopRemaining.store(remaining - 1);
        node = start;
        continue;
      }
      node->loopRemaining.store(node->loopCount.load());
    }
    node = __SendAdvance(list, node, last, *rangeRun, &wrapped);
    if (wrapped) list->passSent.store(0);
  }
  return node;
}

// End of a walk: installs a pending list or purges removed lines, tells the window, and says
// whether the run starts again (a restart request while lines are left) or ends.
static bool __SendRunEnd(SendList* list, SendItem* node, bool rangeRun) {
  bool restart = list->stopRequest.load() == SEND_RESTART && node;
  int changed = 0;
  {
    ListGuard guard(list->lock);
    bool replaced = false;
    if (list->pendingHead || list->pendingTail) {
      SendChain pending{list->pendingHead, list->pendingTail};
      list->pendingHead = list->pendingTail = nullptr;
      SendListReplace(list, &pending);
      changed = 1;
      replaced = true;
    } else {
      changed = SendListPurge(list);
    }
    // A range whose lines were all removed has nothing left to restart with.
    if (rangeRun && !replaced && !list->rangeFirst.load()) restart = false;
    int32_t expected = SEND_RESTART;
    if (restart && !list->stopRequest.compare_exchange_strong(expected, SEND_RUN)) restart = false;
    if (!restart) {
      list->sendThread.store(0);
      list->stopRequest.store(SEND_STOP);
      list->rangeFirst.store(nullptr);
      list->rangeLast.store(nullptr);
    }
  }
  __SendNotify(list, changed);
  return restart;
}

int SendThread(SendList* list) {
  uint64_t sentNs = 0;
  __SendBeginDelay(list);
  bool skipRun = list->stopRequest.load() == SEND_STOP;
  for (;;) {
    SendItem* node = nullptr;
    bool rangeRun = false;
    if (!skipRun) node = __SendPass(list, &rangeRun, &sentNs);
    if (!__SendRunEnd(list, node, rangeRun)) return 0;
    skipRun = false;
  }
}
