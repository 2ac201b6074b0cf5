// trace_recorder.cpp - the trace recorder: the two producers' queues, the writer thread, start
// and stop.
//
//   Queues     push (producer side, drops counted), peek and pop (writer side)
//   Producers  the receive observer and the send engine's sent-frame hook
//   Writer     merge by time, periodic flush, end on failure
//   Control    TraceRecorderStart, TraceRecorderStop
#include "app/trace/trace_recorder.h"

#include <stdio.h>
#include <string.h>

#include <chrono>

#include "ads841/msg_image.h"
#include "app/can/port.h"
#include "app/can/receive.h"
#include "app/send/send_engine.h"
#include "plat/clock.h"

// ==== Queues ================================================================================

namespace {

constexpr uint64_t kQueueMask = kRecorderQueueFrames - 1;

void Push(TraceRecorder* rec, RecorderQueue* q, const CanFrame& frame) {
  const uint64_t head = q->head.load(std::memory_order_relaxed);
  if (head - q->tail.load(std::memory_order_acquire) >= kRecorderQueueFrames) {
    rec->dropped.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  q->frames[head & kQueueMask] = frame;
  q->head.store(head + 1, std::memory_order_release);
}

const CanFrame* Peek(RecorderQueue* q) {
  const uint64_t tail = q->tail.load(std::memory_order_relaxed);
  return tail == q->head.load(std::memory_order_acquire) ? nullptr : &q->frames[tail & kQueueMask];
}

void Pop(RecorderQueue* q) { q->tail.store(q->tail.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

// ==== Producers =============================================================================

// Runs on the receive thread under the port's query lock, once per frame.
void RecordReceived(CanPort* port, const CanFrame* msg, void* user) {
  TraceRecorder* rec = static_cast<TraceRecorder*>(user);
  // The port's own sent frames come through the send hook, from the list the recording names.
  if (msg->dir == CAN_DIR_TX) return;
  // Only this thread pushes to rx: its head counts the frames taken.
  if (rec->maxFrames && rec->rx.head.load(std::memory_order_relaxed) >= rec->maxFrames) return;
  CanFrame f = *msg;
  f.port = uint16_t(port->cardPort);
  f.dir = CAN_DIR_RX;
  TraceRecorderTake(rec, f, false);
}

// The recorder that takes sent frames, and the send threads inside the hook: a stop clears the
// first and waits until the second is 0, so that no hook touches a recorder that has stopped.
std::atomic<TraceRecorder*> gSentRecorder{nullptr};
std::atomic<int> gSentHookUsers{0};

uint64_t WallMicroseconds() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

// Runs on a send thread after each frame the card took. The time is the send's own: the card
// gives no time stamp for what it sends.
void RecordSent(SendList* list, uint16_t cardPort, const uint8_t* image) {
  gSentHookUsers.fetch_add(1);
  TraceRecorder* rec = gSentRecorder.load();
  if (rec && rec->txList == list) {
    CanFrame f{};
    MsgImageToFrame(image, &f.frame);
    f.frame.timeUs = WallMicroseconds();
    f.port = cardPort;
    f.dir = CAN_DIR_TX;
    TraceRecorderTake(rec, f, true);
  }
  gSentHookUsers.fetch_sub(1);
}

// ==== Writer ================================================================================

// Takes the earlier of the two queues' first frames; false when both are empty.
bool WriteNext(TraceRecorder* rec) {
  const CanFrame* a = Peek(&rec->rx);
  const CanFrame* b = Peek(&rec->tx);
  if (!a && !b) return false;
  RecorderQueue* from = !b || (a && a->frame.timeUs <= b->frame.timeUs) ? &rec->rx : &rec->tx;
  const CanFrame frame = from == &rec->rx ? *a : *b;
  Pop(from);
  TraceWriterAdd(&rec->file, frame);
  return true;
}

void Fail(TraceRecorder* rec) {
  snprintf(rec->error, sizeof rec->error, "%s", TraceWriterErrorText(&rec->file));
  rec->failed.store(1);
}

void WriterThread(TraceRecorder* rec) {
  uint64_t lastFlush = platMicroseconds();
  for (;;) {
    const bool stopping = rec->stop.load() != 0;
    int taken = 0;
    while (!rec->file.error && WriteNext(rec)) ++taken;
    if (rec->file.error) break;
    const uint64_t now = platMicroseconds();
    if (taken == 0 && rec->file.used && now - lastFlush >= kRecorderFlushMs * 1000u) {
      TraceWriterFlush(&rec->file);
      lastFlush = now;
    }
    rec->written.store(rec->file.framesWritten);
    if (rec->file.error) break;
    if (stopping) return;
    if (taken == 0) std::this_thread::sleep_for(std::chrono::milliseconds(kRecorderIdleMs));
  }
  Fail(rec);
  rec->written.store(rec->file.framesWritten);
  // Frames still arriving are no longer written: they are counted as dropped until the stop.
  while (!rec->stop.load()) {
    while (Peek(&rec->rx)) Pop(&rec->rx), rec->dropped.fetch_add(1);
    while (Peek(&rec->tx)) Pop(&rec->tx), rec->dropped.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(kRecorderIdleMs));
  }
}

void ClearQueue(RecorderQueue* q) {
  q->head.store(0);
  q->tail.store(0);
}

}  // namespace

void TraceRecorderTake(TraceRecorder* rec, const CanFrame& frame, bool sent) {
  Push(rec, sent ? &rec->tx : &rec->rx, frame);
}

// ==== Control ===============================================================================

int TraceRecorderStart(TraceRecorder* rec, CanPort* port, const TraceRecordOptions& o) {
  rec->error[0] = 0;
  if (rec->running.load()) {
    snprintf(rec->error, sizeof rec->error, "already recording");
    return 0;
  }
  ClearQueue(&rec->rx);
  ClearQueue(&rec->tx);
  rec->stop.store(0);
  rec->failed.store(0);
  rec->dropped.store(0);
  rec->written.store(0);
  rec->port = port;
  rec->txList = o.txList;
  rec->maxFrames = o.maxFrames;
  if (!TraceWriterOpen(&rec->file, o.path, o.format)) {
    snprintf(rec->error, sizeof rec->error, "%s", TraceWriterErrorText(&rec->file));
    return 0;
  }
  if (o.interfaceName && *o.interfaceName) TraceStyleNamePort(&rec->file.style, uint16_t(port->cardPort), o.interfaceName);
  if (o.txList) {
    TraceRecorder* none = nullptr;
    if (!gSentRecorder.compare_exchange_strong(none, rec)) {
      snprintf(rec->error, sizeof rec->error, "another recording takes the sent frames");
      TraceWriterClose(&rec->file);
      return 0;
    }
    SendSetSentHook(RecordSent);
  }
  try {
    rec->writer = std::thread(WriterThread, rec);
  } catch (...) {
    if (o.txList) gSentRecorder.store(nullptr);
    snprintf(rec->error, sizeof rec->error, "no writer thread");
    TraceWriterClose(&rec->file);
    return 0;
  }
  rec->running.store(1);
  if (!CanReceiveAddConsumer(port, RecordReceived, rec)) {
    // Undo the start: the writer ends at once on its empty queues.
    rec->running.store(0);
    if (o.txList) gSentRecorder.store(nullptr);
    rec->stop.store(1);
    rec->writer.join();
    TraceWriterClose(&rec->file);
    snprintf(rec->error, sizeof rec->error, "the port has no room for another consumer");
    return 0;
  }
  return 1;
}

void TraceRecorderStop(TraceRecorder* rec, TraceRecordResult* result) {
  if (rec->running.exchange(0)) {
    // Once these return no producer is inside the recorder or can enter it.
    CanReceiveRemoveConsumer(rec->port, RecordReceived, rec);
    if (rec->txList) {
      gSentRecorder.store(nullptr);
      while (gSentHookUsers.load()) std::this_thread::yield();
    }
    rec->stop.store(1);
    rec->writer.join();
    const bool failedBefore = rec->failed.load() != 0;
    if (!TraceWriterClose(&rec->file) && !failedBefore) Fail(rec);
    rec->written.store(rec->file.framesWritten);
  }
  result->written = rec->written.load();
  result->dropped = rec->dropped.load();
  result->ok = !rec->failed.load() && result->dropped == 0;
  snprintf(result->error, sizeof result->error, "%s", rec->failed.load() ? rec->error : "");
}
