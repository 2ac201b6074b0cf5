// receive.cpp - the receive thread, its poll of the card, the message ring and the notify
// hook.
//
//   Thread control     CanReceiveStart(From), CanReceiveStop, CanReceiveJoin, CanReceiveReset
//   Statistics         CanReceiveStatsRestart, CanReceiveStatsOverruns
//   Thread body        CanReceiveThread
//   Consumers          CanReceiveAddConsumer, CanReceiveRemoveConsumer, CanReceiveDeliver
//   Poll and ring      CanReceivePoll, CanRingPush, CanRingCopy
//
// Locks: queryLock is held by the thread for each query of the card together with the calls of
// the consumers (the ring update among them), and by start, stop and the changes of the
// consumers; ringLock is taken inside it (and by readers alone). Neither is held while the main window is notified, so a main thread that
// stops receiving never waits for a thread that waits for the main thread.
#include "app/can/receive.h"

#include <string.h>

#include <chrono>

#include "Common/clib/common_lib.h"
#include "ads841/ads841.h"
#include "ads841/msg_image.h"
#include "Common/clib/guarded_call.h"
#include "plat/clock.h"
#include "plat/wait.h"

constexpr int kCanJoinRecheckMs = 1;  // a thread's end wakes no one: look this often

static std::atomic<CanNotifyHook> gNotifyHook{nullptr};

static bool StartThreadDefault(CanPort* port) {
  try {
    port->receive.thread = std::thread(CanReceiveThread, port);
    return true;
  } catch (...) {
    return false;
  }
}

const CanReceiveSysCalls kCanReceiveSysDefault = {.startThread = StartThreadDefault,
                                                   .lookupQueryTimed = Ads841ExtQueryMsgTimed,
                                                   .lookupQueryFrame = Ads841ExtQueryFrame};
CanReceiveSysCalls canReceiveSys = kCanReceiveSysDefault;

void CanReceiveSysRestore() { canReceiveSys = kCanReceiveSysDefault; }

CanNotifyHook CanReceiveSetNotifyHook(CanNotifyHook hook) { return gNotifyHook.exchange(hook); }

// =============================================================================================
// Consumers
// =============================================================================================

static int FindConsumer(const CanReceiveState& rx, CanFrameConsumer fn, void* user) {
  for (int i = 0; i < rx.consumerCount; ++i)
    if (rx.consumers[i].fn == fn && rx.consumers[i].user == user) return i;
  return -1;
}

// Caller holds queryLock.
static bool AddConsumerLocked(CanReceiveState& rx, CanFrameConsumer fn, void* user) {
  if (!fn || rx.consumerCount == kCanConsumersMax || FindConsumer(rx, fn, user) >= 0) return false;
  rx.consumers[rx.consumerCount++] = CanConsumer{fn, user};
  return true;
}

bool CanReceiveAddConsumer(CanPort* port, CanFrameConsumer fn, void* user) {
  std::lock_guard<std::mutex> query(port->receive.queryLock);
  return AddConsumerLocked(port->receive, fn, user);
}

// The thread calls consumers only under queryLock: once it is taken here the thread is in none.
void CanReceiveRemoveConsumer(CanPort* port, CanFrameConsumer fn, void* user) {
  CanReceiveState& rx = port->receive;
  std::lock_guard<std::mutex> query(rx.queryLock);
  const int at = FindConsumer(rx, fn, user);
  if (at < 0) return;
  for (int i = at; i + 1 < rx.consumerCount; ++i) rx.consumers[i] = rx.consumers[i + 1];
  rx.consumers[--rx.consumerCount] = CanConsumer{};
}

void CanReceiveDeliver(CanPort* port) {
  CanReceiveState& rx = port->receive;
  for (int i = 0; i < rx.consumerCount; ++i) rx.consumers[i].fn(port, &rx.last, rx.consumers[i].user);
}

// The ring and the statistics are of what the port heard: its own sent frames pass them by.
static void RingConsumer(CanPort* port, const CanFrame* f, void*) {
  if (f->dir == CAN_DIR_RX) CanRingPush(port);
}

// The statistics of the frame just taken, at its bus time, unless the card received it before
// the run started.
static void StatsConsumer(CanPort* port, const CanFrame* f, void*) {
  CanReceiveState& rx = port->receive;
  if (!rx.stats || f->dir != CAN_DIR_RX || f->frame.timeUs < rx.statsFromUs) return;
  std::lock_guard<std::mutex> guard(rx.stats->lock);
  if (f->frame.flags & ADS841_FRAME_ERROR)
    BusStateErrorFrame(&rx.stats->bus, f->frame);
  else
    IdStatsFrameOf(&rx.stats->table, f->frame, rx.clockUs);
}

// ---- Sent frames ----------------------------------------------------------------------------

// The ports whose receive thread runs, for the send threads to find their own port's queue by
// its send list.
constexpr int kSentPortsMax = 16;
static std::atomic<CanPort*> gSentPorts[kSentPortsMax];

static void SentPortsAdd(CanPort* port) {
  for (auto& p : gSentPorts)
    if (p.load() == port) return;
  for (auto& p : gSentPorts) {
    CanPort* none = nullptr;
    if (p.compare_exchange_strong(none, port)) return;
  }
}

static void SentPortsRemove(CanPort* port) {
  for (auto& p : gSentPorts) {
    CanPort* self = port;
    p.compare_exchange_strong(self, nullptr);
  }
}

// On a send thread, after each frame the card took: into the queue of the port the sender is
// bound to, without a lock.
void CanReceiveSent(const void* sender, uint16_t cardPort, const uint8_t* image) {
  for (auto& slot : gSentPorts) {
    CanPort* port = slot.load();
    if (!port || port->sender.user != sender) continue;
    CanSentQueue& q = port->receive.sent;
    const uint64_t head = q.head.load(std::memory_order_relaxed);
    if (head - q.tail.load(std::memory_order_acquire) == kCanSentQueueFrames) {
      q.dropped.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    CanFrame& f = q.frames[head % kCanSentQueueFrames];
    f = CanFrame{};
    MsgImageToFrame(image, &f.frame);
    f.frame.timeUs = platWallMicroseconds();  // the card gives no time for what it sends
    f.port = cardPort;
    f.dir = CAN_DIR_TX;
    q.head.store(head + 1, std::memory_order_release);
    return;
  }
}

// The queued sent frames to every consumer; the thread holds queryLock.
static void DeliverSent(CanPort* port) {
  CanReceiveState& rx = port->receive;
  CanSentQueue& q = rx.sent;
  const uint64_t head = q.head.load(std::memory_order_acquire);
  for (uint64_t t = q.tail.load(std::memory_order_relaxed); t < head; ++t) {
    const CanFrame& f = q.frames[t % kCanSentQueueFrames];
    for (int i = 0; i < rx.consumerCount; ++i) rx.consumers[i].fn(port, &f, rx.consumers[i].user);
    q.tail.store(t + 1, std::memory_order_release);
  }
}

// =============================================================================================
// Thread control
// =============================================================================================

// The numbering and the times of a new run, and the card's timed query; caller holds queryLock.
static void ResetRun(CanReceiveState& rx) {
  rx.queryFrame = canReceiveSys.lookupQueryFrame();
  rx.queryTimed = rx.queryFrame ? nullptr : canReceiveSys.lookupQueryTimed();
  {
    std::lock_guard<std::recursive_mutex> ring(rx.ringLock);
    memset(rx.ring, 0, sizeof(rx.ring));
    rx.ringCount = 0;
    rx.ringFull = 0;
    rx.ringOthers = 0;
  }
  rx.counter = 0;
  rx.lastTime = 0;
  rx.elapsed = 0;
  rx.clockLeft = 0;
}

// A new run starts its statistics afresh, from the frames the card receives from fromUs on;
// caller holds queryLock.
static void ResetStats(CanPort* port, uint64_t fromUs) {
  CanReceiveState& rx = port->receive;
  if (!rx.stats) rx.stats = CanIdStatsCreate();
  CanReceiveStatsRestart(port);
  rx.statsFromUs = fromUs;
}

void CanReceiveStatsRestart(CanPort* port) {
  CanIdStats* stats = port->receive.stats.get();
  if (!stats) return;
  uint64_t overruns = 0;
  const bool known = CanPortOverruns(port, &overruns);
  std::lock_guard<std::mutex> guard(stats->lock);
  IdStatsReset(&stats->table, true);
  BusStateRestart(&stats->bus);
  stats->table.overrunsBase = known ? overruns : 0;
}

bool CanReceiveStatsOverruns(CanPort* port, const IdStatsTable& table, uint64_t* overruns) {
  uint64_t now = 0;
  if (!CanPortOverruns(port, &now)) return false;
  // A card opened again (REINIT) counts from 0 again.
  *overruns = now >= table.overrunsBase ? now - table.overrunsBase : now;
  return true;
}

bool CanReceiveRunning(CanPort* port) {
  return port->receive.threadActive.load() && !port->receive.stop.load();
}

void CanReceiveReset(CanPort* port) {
  CanReceiveState& rx = port->receive;
  std::lock_guard<std::mutex> query(rx.queryLock);
  ResetRun(rx);
  rx.stop.store(0);
  rx.queryPort = 0;
  rx.last = CanFrame{};
  rx.timeUs = 0;
  for (CanConsumer& c : rx.consumers) c = CanConsumer{};
  rx.consumerCount = 0;
}

int CanReceiveStart(CanPort* port) { return CanReceiveStartFrom(port, platWallMicroseconds()); }

// A new run also starts its elapsed time afresh, also when the thread goes on running.
int CanReceiveStartFrom(CanPort* port, uint64_t statsFromUs) {
  CanReceiveState& rx = port->receive;
  std::lock_guard<std::mutex> query(rx.queryLock);
  ResetRun(rx);
  ResetStats(port, statsFromUs);
  // The ring and the statistics come first, so every later consumer sees a frame after them.
  if (FindConsumer(rx, RingConsumer, nullptr) < 0) {
    if (rx.consumerCount == kCanConsumersMax) return 0;  // only a misuse fills the list before
    memmove(&rx.consumers[1], &rx.consumers[0], rx.consumerCount * sizeof(CanConsumer));
    rx.consumers[0] = CanConsumer{RingConsumer, nullptr};
    ++rx.consumerCount;
  }
  if (FindConsumer(rx, StatsConsumer, nullptr) < 0) {
    if (rx.consumerCount == kCanConsumersMax) return 0;
    memmove(&rx.consumers[2], &rx.consumers[1], (rx.consumerCount - 1) * sizeof(CanConsumer));
    rx.consumers[1] = CanConsumer{StatsConsumer, nullptr};
    ++rx.consumerCount;
  }
  if (!port->active) return 0;
  rx.queryPort = (uint16_t)port->cardPort;
  SentPortsAdd(port);
  // A thread that was asked to stop but has not yet seen the request under this lock simply
  // goes on: it decides to end only under the same lock.
  if (rx.threadActive.load()) {
    rx.stop.exchange(0);
    return 1;
  }
  if (rx.thread.joinable()) rx.thread.join();  // it has ended; only its return is left
  rx.stop.exchange(0);
  rx.threadActive.store(1);
  if (!canReceiveSys.startThread(port)) {
    rx.threadActive.store(0);
    LogMessage("Can`t create thread...");
    return 0;
  }
  return 1;
}

// Waiting for the query lock replaces a fixed pause: once it is taken, a query in progress has
// finished and the thread sees the request before it could query again, so the port can be
// reset and closed at once.
void CanReceiveStop(CanPort* port) {
  CanReceiveState& rx = port->receive;
  rx.stop.exchange(1);
  std::lock_guard<std::mutex> query(rx.queryLock);
}

// The thread may be blocked in its notification of the main window, which the window thread
// serves while it waits here; once threadActive is 0 the thread has left its loop and the
// join returns at once.
void CanReceiveJoin(CanPort* port) {
  SentPortsRemove(port);
  CanReceiveStop(port);
  auto ended = [](void* state) { return static_cast<CanReceiveState*>(state)->threadActive.load() == 0; };
  platWait(PlatWait{ended, &port->receive, -1, -1, kCanJoinRecheckMs});
  if (port->receive.thread.joinable()) port->receive.thread.join();
}

// =============================================================================================
// Thread body
// =============================================================================================

// Each round takes every message the card has ready, in order, stamped with the clocks of their
// group (kCanClockReadEvery); the main window hears of them
// once per round at most every kCanNotifyIntervalMs, and a notice held back goes out as soon
// as that time has passed.
int CanReceiveThread(CanPort* port) {
  CanReceiveState& rx = port->receive;
  uint32_t lastNotify = platTimeGetTime() - kCanNotifyIntervalMs;
  bool held = false;
  for (;;) {
    int taken = 0;
    for (; taken < kCanRoundMax; ++taken) {
      std::lock_guard<std::mutex> query(rx.queryLock);
      if (rx.stop.load()) {
        rx.threadActive.store(0);
        return 0;
      }
      if (taken == 0) rx.clockLeft = 0;
      if (!CanReceivePoll(port)) break;
      CanReceiveDeliver(port);
    }
    {
      std::lock_guard<std::mutex> query(rx.queryLock);
      if (!rx.stop.load()) DeliverSent(port);
    }
    held = held || taken > 0;
    if (held) {
      uint32_t now = platTimeGetTime();
      if (now - lastNotify >= kCanNotifyIntervalMs) {
        held = false;
        lastNotify = now;
        if (CanNotifyHook hook = gNotifyHook.load()) hook();
      }
    }
    if (taken < kCanRoundMax) std::this_thread::sleep_for(std::chrono::milliseconds(kCanPollSleepMs));
  }
}

// =============================================================================================
// Poll and ring (the thread holds queryLock)
// =============================================================================================

// The frame of the card's frame query, or of the image of its timed query or of CANQueryMsg.
static bool Query(CanReceiveState& rx, Ads841Frame* frame) {
  uint8_t ready = 0;
  if (rx.queryFrame) {
    Ads841Frame f;
    int rc = GuardedCall([&] { return rx.queryFrame(rx.queryPort, &ready, &f); });
    if (rc != 0 || !ready) return false;
    *frame = f;
    return true;
  }
  uint8_t image[ADS841_MSG_SIZE] = {};
  uint64_t timeUs = 0;
  int rc = GuardedCall([&] {
    return rx.queryTimed ? rx.queryTimed(rx.queryPort, &ready, image, &timeUs)
                         : CANQueryMsg(rx.queryPort, &ready, image);
  });
  if (rc != 0 || !ready) return false;
  MsgImageToFrame(image, frame);
  frame->timeUs = rx.queryTimed ? timeUs : platWallMicroseconds();
  return true;
}

// The bus time comes from the card (its frame or timed query), else from the wall clock now; a
// time before the previous frame's (a clock set back) becomes that frame's time.
int CanReceivePoll(CanPort* port) {
  CanReceiveState& rx = port->receive;
  CanFrame& f = rx.last;
  if (!Query(rx, &f.frame)) return 0;
  rx.timeUs = f.frame.timeUs > rx.timeUs ? f.frame.timeUs : rx.timeUs;
  f.frame.timeUs = rx.timeUs;
  if (rx.clockLeft == 0) {
    rx.clockMs = platTimeGetTime();
    rx.clockUs = platMicroseconds();
    rx.clockLeft = kCanClockReadEvery;
  }
  --rx.clockLeft;
  uint32_t t = rx.clockMs;
  // The first frame of a run (counter 0) starts the elapsed time, whatever the clock reads.
  if (rx.counter != 0) rx.elapsed += t - rx.lastTime;
  rx.lastTime = t;
  if (rx.counter == 0xFFFFFFFFu) rx.counter = 0;
  ++rx.counter;
  f.number = rx.counter;
  f.port = rx.queryPort;
  f.dir = CAN_DIR_RX;
  f.clockMs = t;
  f.elapsedMs = rx.elapsed;
  return 1;
}

void CanRingPush(CanPort* port) {
  CanReceiveState& rx = port->receive;
  std::lock_guard<std::recursive_mutex> ring(rx.ringLock);
  if (!CanFrameIsClassic11(rx.last)) {
    ++rx.ringOthers;
    return;
  }
  CanFrame* entry;
  if (rx.ringFull) {
    memmove(&rx.ring[0], &rx.ring[1], (kCanRingSize - 1) * sizeof(CanFrame));
    entry = &rx.ring[kCanRingSize - 1];
  } else {
    entry = &rx.ring[rx.ringCount];
    if (rx.ringCount < kCanRingSize - 1)
      ++rx.ringCount;
    else
      rx.ringFull = 1;
  }
  *entry = rx.last;
}

void CanRingCopy(CanPort* port, CanFrame out[kCanRingSize], uint64_t* others) {
  std::lock_guard<std::recursive_mutex> ring(port->receive.ringLock);
  memcpy(out, port->receive.ring, sizeof(port->receive.ring));
  if (others) *others = port->receive.ringOthers;
}
