// trace_capture.h - triggered capture: while armed on a port, every frame the port takes goes
// through the trigger; when it fires, exactly the `pre` frames before the trigger frame, the
// trigger frame and the `post` frames after it go into a trace file, and the capture arms
// again.
//
// Triggers (TraceTriggerParse):
//   a filter expression (trace_filter.h)  the first frame that passes
//   error                                 an error frame
//   state                                 an error frame that changes the bus state
//   late=ID                               a classic frame of identifier ID (11-bit, or 29-bit
//                                         when written in 8 hex digits) that the identifiers
//                                         window's supervision counts late (or that ends a
//                                         silence it counted missing)
//   missing=ID                            the first frame of any identifier after ID has been
//                                         silent for 3 expected periods
// late= and missing= read the port's statistics (app/can/id_stats.h), which the receive thread
// keeps before the other consumers see the frame.
//
// Exactness: the frames before are those the port took since the capture was armed, up to
// `pre` (fewer when the trigger comes sooner). A trigger among the `post` frames of a capture
// is one of its frames and starts nothing; the capture arms again after its last frame, and
// the next trigger's frames before may then include frames of the capture before it.
//
// The receive thread never waits for the disk: a capture that is complete goes to a writer
// thread of its own. Files: with `path` set the first capture goes there and capture k from the
// second on to the same name with "-k" before its extension (out.log, out-2.log); without it
// each goes to trigger-YYYYMMDD-HHMMSS.log (or .asc) in the current folder by the trigger
// frame's local time, with "-2", "-3" ... when that name is taken. Stopping writes a capture
// still waiting for its frames after as far as it got.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "app/can/bus_state.h"
#include "app/can/id_stats.h"
#include "app/trace/trace_filter.h"
#include "app/trace/trace_format.h"

struct CanPort;
struct DbcDatabase;

constexpr uint32_t kCaptureFramesMax = 1000000;  // frames before, and after, at most
constexpr size_t kCapturePathMax = 4096;
constexpr size_t kCaptureErrorMax = 200;

enum TraceTriggerKind : uint8_t {
  TRIGGER_FILTER = 0,
  TRIGGER_ERROR_FRAME,
  TRIGGER_BUS_STATE,
  TRIGGER_LATE,
  TRIGGER_MISSING,
};

struct TraceTrigger {
  uint8_t kind;
  uint32_t id;     // late=, missing=
  bool extended;   // a 29-bit identifier
  TraceFilter filter;
};

// 1, or 0 with the reason in error (a filter expression's own message for one).
int TraceTriggerParse(const char* text, const DbcDatabase* db, TraceTrigger* out, char* error, size_t errorSize);

struct TraceCaptureOptions {
  const char* trigger;  // as TraceTriggerParse takes it
  const DbcDatabase* db;
  uint32_t pre, post;
  const char* path;    // the first capture's file, or null for trigger-YYYYMMDD-HHMMSS
  int format;          // TRACE_FORMAT_LOG or TRACE_FORMAT_ASC; with path, its extension's
  uint32_t count;      // captures to make, then it stops taking frames; 0: no limit
};

struct CaptureDone {
  std::unique_ptr<CanFrame[]> frames;
  uint32_t size;
  uint32_t number;  // 1, 2, ...
};

struct TraceCapture {
  // Set by TraceCaptureStart, read only afterwards.
  TraceTrigger trigger;
  uint32_t pre, post, count;
  int format;
  char path[kCapturePathMax];  // "" for the trigger-time names
  CanPort* port;
  // The receive thread's.
  std::unique_ptr<CanFrame[]> before;  // ring of the last `pre` frames
  uint32_t beforeCount, beforeNext;
  std::unique_ptr<CanFrame[]> current;  // the capture taking its frames after, or null
  uint32_t currentSize, postLeft;
  uint32_t started;       // captures begun
  BusState bus;           // followed for the state trigger
  uint64_t watchedVerdicts;  // late=: late + ended missing spells of the identifier; missing=: the spells
  bool watchedMissing;
  // The writer's queue.
  std::mutex lock;
  std::condition_variable wake;
  std::deque<CaptureDone> done;
  bool stopping;
  std::thread writer;
  // For readers on any thread.
  std::atomic<int> running{0};
  std::atomic<uint32_t> written{0};   // captures in their files
  std::atomic<uint32_t> failures{0};  // captures a file could not hold
  std::atomic<uint32_t> lostCaptures{0};  // triggers whose frames could not be allocated
  std::mutex textLock;  // guards lastFile and lastError
  char lastFile[kCapturePathMax];
  char lastError[kCaptureErrorMax];
};

// Arms a capture on the port (a consumer of its frames) and starts its writer. 1; 0 with the
// reason in error (a bad trigger, pre or post above kCaptureFramesMax, no thread). The capture
// is big: allocate it once.
int TraceCaptureStart(TraceCapture* cap, CanPort* port, const TraceCaptureOptions& options, char* error,
                      size_t errorSize);
// Disarms it, writes what is pending (a capture still taking its frames after as it is) and
// ends the writer. Nothing happens when it is not running.
void TraceCaptureStop(TraceCapture* cap);
// Adds the capture to its port's consumers again when the port lost them (a port set up
// afresh); nothing when it is there. Not on the receive thread.
void TraceCaptureReattach(TraceCapture* cap);
// The captures in their files so far, on any thread.
uint32_t TraceCaptureWritten(const TraceCapture& cap);
// The last file written and the last failure ("" when none), copied.
void TraceCaptureLast(TraceCapture* cap, char* file, size_t fileSize, char* error, size_t errorSize);

// The receive side, for tests: one frame through the trigger and the rings, with the port's
// statistics (null: none) for late= and missing=.
void TraceCaptureTake(TraceCapture* cap, const CanFrame& frame, CanIdStats* stats);
// The file of capture number (1, 2, ...) for a path: the path itself, then "-N" before its
// extension.
void TraceCaptureNumberedPath(const char* path, uint32_t number, char* out, size_t size);
