// trace_capture.cpp - triggered capture (trace_capture.h).
//
//   Trigger      the trigger words and their test per frame
//   Receive      the ring of frames before, the capture taking its frames after
//   Writer       files, names, the writer thread
//   Control      start and stop
#include "app/trace/trace_capture.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <new>

#include "app/can/port.h"
#include "app/can/receive.h"
#include "plat/files.h"

namespace {

// ==== Trigger ===============================================================================

constexpr long kExtendedIdDigits = 8;

const char* SkipBlanks(const char* at) {
  while (*at == ' ' || *at == '\t') ++at;
  return at;
}

// The text after `word` (case ignored) at the start of text, or null.
const char* AfterWord(const char* text, const char* word) {
  text = SkipBlanks(text);
  const size_t n = strlen(word);
  return strncasecmp(text, word, n) == 0 ? text + n : nullptr;
}

bool IsWord(const char* text, const char* word) {
  const char* rest = AfterWord(text, word);
  return rest && !*SkipBlanks(rest);
}

// The identifier of late=ID, missing=ID in hex ("0x" optional): 8 digits name a 29-bit one (as
// a trace line writes it), fewer an 11-bit one.
bool VerdictId(const char* v, const char* word, TraceTrigger* t, char* error, size_t errorSize) {
  if (v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) v += 2;
  char* end = nullptr;
  const unsigned long value = (*v == '-' || *v == '+' || *v == ' ') ? ~0ul : strtoul(v, &end, 16);
  const bool extended = end && end - v == kExtendedIdDigits;
  if (!end || end == v || *SkipBlanks(end) || value > (extended ? ADS841_ID_EXTENDED_MAX : ADS841_ID_STANDARD_MAX)) {
    snprintf(error, errorSize, "%s takes an identifier in hex: 11-bit, e.g. %s100, or 29-bit in 8 digits, e.g. %s18FEF100",
             word, word, word);
    return false;
  }
  t->id = uint32_t(value);
  t->extended = extended;
  return true;
}

// The watched identifier's statistics (its classic frames' entry), or null while it has none.
const IdStat* Watched(const IdStatsTable& table, const TraceTrigger& t) {
  return IdStatsFind(table, t.id, t.extended ? kIdKindExtended : kIdKindClassic);
}

// Whether a frame is one of the watched identifier's: a classic frame of its number and width.
bool IsWatched(const TraceTrigger& t, const CanFrame& c) {
  const uint8_t kindBits = ADS841_FRAME_EXTENDED | ADS841_FRAME_FD | ADS841_FRAME_ERROR;
  return c.frame.id == t.id && (c.frame.flags & kindBits) == (t.extended ? ADS841_FRAME_EXTENDED : 0);
}

// Whether the frame fires the trigger; follows the bus state and the watched identifier's
// verdicts in any case, so that a change during a capture does not fire afterwards.
bool Fires(TraceCapture* cap, const CanFrame& c, CanIdStats* stats) {
  const TraceTrigger& t = cap->trigger;
  const bool errorFrame = c.frame.flags & ADS841_FRAME_ERROR;
  switch (t.kind) {
    case TRIGGER_FILTER: return TraceFilterMatch(t.filter, c);
    case TRIGGER_ERROR_FRAME: return errorFrame;
    case TRIGGER_BUS_STATE: {
      if (!errorFrame) return false;
      const uint8_t before = cap->bus.state;
      BusStateErrorFrame(&cap->bus, c.frame);
      return cap->bus.state != before;
    }
    case TRIGGER_LATE: {
      if (!stats || !IsWatched(t, c)) return false;
      uint64_t verdicts = 0;
      {
        std::lock_guard<std::mutex> guard(stats->lock);
        if (const IdStat* s = Watched(stats->table, t)) verdicts = uint64_t(s->late) + s->missing;
      }
      const bool fired = verdicts > cap->watchedVerdicts;
      cap->watchedVerdicts = verdicts;
      return fired;
    }
    case TRIGGER_MISSING: {
      // Missing from the first frame heard after the silence grew long; a silence that the
      // identifier's own frame ends before any other frame came fires at that frame.
      if (!stats) return false;
      bool missing = false;
      uint64_t spells = 0;
      {
        std::lock_guard<std::mutex> guard(stats->lock);
        if (const IdStat* s = Watched(stats->table, t)) {
          missing = IdStatsState(*s, c.frame.timeUs) == kIdMissing;
          spells = s->missing;
        }
      }
      const bool ended = spells > cap->watchedVerdicts;
      const bool fired = (missing || ended) && !cap->watchedMissing;
      cap->watchedVerdicts = spells;
      cap->watchedMissing = missing;
      return fired;
    }
  }
  return false;
}

// ==== Receive ===============================================================================

void Queue(TraceCapture* cap, std::unique_ptr<CanFrame[]> frames, uint32_t size, uint32_t number) {
  {
    std::lock_guard<std::mutex> guard(cap->lock);
    cap->done.push_back(CaptureDone{std::move(frames), size, number});
  }
  cap->wake.notify_one();
}

void Finish(TraceCapture* cap) {
  Queue(cap, std::move(cap->current), cap->currentSize, cap->started);
  cap->currentSize = 0;
}

void Begin(TraceCapture* cap, const CanFrame& trigger) {
  const uint32_t size = cap->beforeCount + 1 + cap->post;
  cap->current.reset(new (std::nothrow) CanFrame[size]);
  ++cap->started;
  if (!cap->current) {
    cap->lostCaptures.fetch_add(1);
    return;
  }
  // The ring's frames oldest first: from beforeNext when it is full, else from 0.
  const uint32_t first = cap->beforeCount == cap->pre ? cap->beforeNext : 0;
  for (uint32_t i = 0; i < cap->beforeCount; ++i) cap->current[i] = cap->before[(first + i) % cap->pre];
  cap->current[cap->beforeCount] = trigger;
  cap->currentSize = cap->beforeCount + 1;
  cap->postLeft = cap->post;
  if (cap->postLeft == 0) Finish(cap);
}

void Remember(TraceCapture* cap, const CanFrame& c) {
  if (cap->pre == 0) return;
  cap->before[cap->beforeNext] = c;
  cap->beforeNext = (cap->beforeNext + 1) % cap->pre;
  if (cap->beforeCount < cap->pre) ++cap->beforeCount;
}

void Consumer(CanPort* port, const CanFrame* frame, void* user) {
  TraceCaptureTake(static_cast<TraceCapture*>(user), *frame, port->receive.stats.get());
}

// ==== Writer ================================================================================

// Puts "-number" before the extension of the file name (not of a folder in the path).
void Numbered(const char* path, uint32_t number, char* out, size_t size) {
  const char* slash = strrchr(path, '/');
  const char* dot = strrchr(slash ? slash + 1 : path, '.');
  if (!dot || dot == (slash ? slash + 1 : path)) dot = path + strlen(path);
  snprintf(out, size, "%.*s-%u%s", int(dot - path), path, unsigned(number), dot);
}

// trigger-YYYYMMDD-HHMMSS by the trigger frame's local time, numbered when the name is taken.
void TriggerPath(const TraceCapture& cap, const CanFrame& trigger, char* out, size_t size) {
  const time_t seconds = time_t(trigger.frame.timeUs / 1000000);
  tm local{};
  platLocalTime(seconds, &local);
  char base[64];
  strftime(base, sizeof base, "trigger-%Y%m%d-%H%M%S", &local);
  snprintf(out, size, "%s%s", base, cap.format == TRACE_FORMAT_ASC ? ".asc" : ".log");
  for (uint32_t n = 2; access(out, F_OK) == 0 && n < 1000; ++n) {
    char first[80];
    snprintf(first, sizeof first, "%s%s", base, cap.format == TRACE_FORMAT_ASC ? ".asc" : ".log");
    Numbered(first, n, out, size);
  }
}

void SetText(TraceCapture* cap, char* field, size_t size, const char* text) {
  std::lock_guard<std::mutex> guard(cap->textLock);
  snprintf(field, size, "%s", text);
}

void WriteCapture(TraceCapture* cap, const CaptureDone& d, TraceWriter* w) {
  const CanFrame& trigger = d.frames[std::min<uint32_t>(cap->pre, d.size - 1)];
  char path[kCapturePathMax];
  if (cap->path[0])
    TraceCaptureNumberedPath(cap->path, d.number, path, sizeof path);
  else
    TriggerPath(*cap, trigger, path, sizeof path);
  bool ok = TraceWriterOpen(w, path, cap->format) == 1;
  for (uint32_t i = 0; ok && i < d.size; ++i) ok = TraceWriterAdd(w, d.frames[i]) == 1;
  ok = TraceWriterClose(w) == 1 && ok;  // closes an open file in any case
  if (ok) {
    SetText(cap, cap->lastFile, sizeof cap->lastFile, path);
    cap->written.fetch_add(1);
    return;
  }
  char text[kCaptureErrorMax];
  snprintf(text, sizeof text, "%.120s: %.70s", path, TraceWriterErrorText(w));
  SetText(cap, cap->lastError, sizeof cap->lastError, text);
  cap->failures.fetch_add(1);
}

void WriterLoop(TraceCapture* cap) {
  std::unique_ptr<TraceWriter> w(new TraceWriter{});
  std::unique_lock<std::mutex> guard(cap->lock);
  for (;;) {
    cap->wake.wait(guard, [cap] { return cap->stopping || !cap->done.empty(); });
    if (cap->done.empty()) return;  // stopping, and everything written
    CaptureDone d = std::move(cap->done.front());
    cap->done.pop_front();
    guard.unlock();
    WriteCapture(cap, d, w.get());
    guard.lock();
  }
}

}  // namespace

// ==== Control ===============================================================================

int TraceTriggerParse(const char* text, const DbcDatabase* db, TraceTrigger* out, char* error, size_t errorSize) {
  TraceTrigger t{};
  const char* late = AfterWord(text, "late=");
  const char* missing = AfterWord(text, "missing=");
  if (IsWord(text, "error")) {
    t.kind = TRIGGER_ERROR_FRAME;
  } else if (IsWord(text, "state")) {
    t.kind = TRIGGER_BUS_STATE;
  } else if (late) {
    if (!VerdictId(late, "late=", &t, error, errorSize)) return 0;
    t.kind = TRIGGER_LATE;
  } else if (missing) {
    if (!VerdictId(missing, "missing=", &t, error, errorSize)) return 0;
    t.kind = TRIGGER_MISSING;
  } else {
    if (!*SkipBlanks(text)) {
      snprintf(error, errorSize, "no trigger: an expression, error, state, late=ID or missing=ID");
      return 0;
    }
    if (!TraceFilterCompile(text, db, &t.filter, error, errorSize)) return 0;
    t.kind = TRIGGER_FILTER;
  }
  *out = t;
  return 1;
}

void TraceCaptureTake(TraceCapture* cap, const CanFrame& frame, CanIdStats* stats) {
  const bool fired = Fires(cap, frame, stats);
  if (cap->currentSize) {
    cap->current[cap->currentSize++] = frame;
    if (--cap->postLeft == 0) Finish(cap);
  } else if (fired && (cap->count == 0 || cap->started < cap->count)) {
    Begin(cap, frame);
  }
  Remember(cap, frame);
}

void TraceCaptureNumberedPath(const char* path, uint32_t number, char* out, size_t size) {
  if (number <= 1)
    snprintf(out, size, "%s", path);
  else
    Numbered(path, number, out, size);
}

int TraceCaptureStart(TraceCapture* cap, CanPort* port, const TraceCaptureOptions& o, char* error, size_t errorSize) {
  if (errorSize) error[0] = 0;
  if (cap->running.load()) {
    snprintf(error, errorSize, "a capture is armed already");
    return 0;
  }
  TraceTrigger trigger;
  if (!TraceTriggerParse(o.trigger ? o.trigger : "", o.db, &trigger, error, errorSize)) return 0;
  if (o.pre > kCaptureFramesMax || o.post > kCaptureFramesMax) {
    snprintf(error, errorSize, "frames before and after: at most %u each", unsigned(kCaptureFramesMax));
    return 0;
  }
  cap->trigger = trigger;
  cap->pre = o.pre;
  cap->post = o.post;
  cap->count = o.count;
  cap->format = o.format == TRACE_FORMAT_ASC ? TRACE_FORMAT_ASC : TRACE_FORMAT_LOG;
  snprintf(cap->path, sizeof cap->path, "%s", o.path ? o.path : "");
  cap->port = port;
  cap->before.reset(o.pre ? new (std::nothrow) CanFrame[o.pre] : nullptr);
  if (o.pre && !cap->before) {
    snprintf(error, errorSize, "no memory for %u frames before", unsigned(o.pre));
    return 0;
  }
  cap->beforeCount = cap->beforeNext = 0;
  cap->current.reset();
  cap->currentSize = cap->postLeft = 0;
  cap->started = 0;
  cap->bus = BusState{};
  cap->watchedVerdicts = 0;
  cap->watchedMissing = false;
  if (CanIdStats* stats = port ? port->receive.stats.get() : nullptr) {
    std::lock_guard<std::mutex> guard(stats->lock);
    cap->bus = stats->bus;
    if (const IdStat* s = Watched(stats->table, trigger))
      cap->watchedVerdicts = trigger.kind == TRIGGER_LATE ? uint64_t(s->late) + s->missing : s->missing;
  }
  cap->done.clear();
  cap->stopping = false;
  cap->written.store(0);
  cap->failures.store(0);
  cap->lostCaptures.store(0);
  cap->lastFile[0] = cap->lastError[0] = 0;
  try {
    cap->writer = std::thread(WriterLoop, cap);
  } catch (...) {
    snprintf(error, errorSize, "no writer thread");
    return 0;
  }
  if (port && !CanReceiveAddConsumer(port, Consumer, cap)) {
    snprintf(error, errorSize, "the port takes no more consumers");
    TraceCaptureStop(cap);
    return 0;
  }
  cap->running.store(1);
  return 1;
}

void TraceCaptureStop(TraceCapture* cap) {
  if (!cap->writer.joinable()) return;
  if (cap->port) CanReceiveRemoveConsumer(cap->port, Consumer, cap);
  // The receive thread is out of the consumer: its capture in progress is ours to hand over.
  if (cap->currentSize) Finish(cap);
  {
    std::lock_guard<std::mutex> guard(cap->lock);
    cap->stopping = true;
  }
  cap->wake.notify_one();
  cap->writer.join();
  cap->running.store(0);
}

void TraceCaptureReattach(TraceCapture* cap) {
  if (cap->port && cap->running.load()) CanReceiveAddConsumer(cap->port, Consumer, cap);
}

uint32_t TraceCaptureWritten(const TraceCapture& cap) { return cap.written.load(); }

void TraceCaptureLast(TraceCapture* cap, char* file, size_t fileSize, char* error, size_t errorSize) {
  std::lock_guard<std::mutex> guard(cap->textLock);
  snprintf(file, fileSize, "%s", cap->lastFile);
  snprintf(error, errorSize, "%s", cap->lastError);
}
