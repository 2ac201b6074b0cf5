// trace_recorder.h - records a port's traffic into a trace file (app/trace/trace_format.h):
// every frame the port's receive thread takes while the recorder runs (not only those a view
// shows) and, when a send list is named, every frame its send runs put on the bus (direction
// Tx).
//
// Neither the receive thread nor the send thread ever waits for the disk: each hands its frame
// to a queue of its own (fixed size, one producer and one consumer, nothing allocated per
// frame), and a writer thread merges the two by time and writes them. A frame that finds its
// queue full is dropped and counted, never lost silently. A failed write (a full disk, a file
// that cannot be written or was removed) ends the recording: the file keeps every complete line
// written before, and the stop reports why.
//
// The recorder is one of the port's frame consumers (CanReceiveAddConsumer) and takes the send
// engine's sent-frame hook while it runs; one recorder may take the send hook at a time.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <thread>

#include "app/trace/trace_format.h"

struct CanFrame;
struct CanPort;
struct SendList;

constexpr size_t kRecorderQueueFrames = 1 << 16;  // per source; a power of two
constexpr uint32_t kRecorderIdleMs = 2;            // writer's pause when both queues are empty
constexpr uint32_t kRecorderFlushMs = 100;         // buffered lines reach the file at least this often
constexpr size_t kRecorderErrorMax = 160;

// One producer (the thread that pushes), one consumer (the writer thread).
struct RecorderQueue {
  std::atomic<uint64_t> head;  // frames pushed
  std::atomic<uint64_t> tail;  // frames taken
  CanFrame frames[kRecorderQueueFrames];
};

struct TraceRecorder {
  RecorderQueue rx;
  RecorderQueue tx;
  std::atomic<int> running;   // 1 from a successful start until the stop
  std::atomic<int> stop;      // asks the writer to drain and end
  std::atomic<int> failed;    // the writer ended on a write failure
  std::atomic<uint64_t> dropped;  // frames that found their queue full
  std::atomic<uint64_t> written;  // frames in the file
  // Received frames a trace frame cannot hold (29-bit, FD, error frames): passed over, counted.
  CanPort* port;
  SendList* txList;
  uint64_t maxFrames;
  std::thread writer;
  TraceWriter file;
  char error[kRecorderErrorMax];  // why the writing ended, set with failed
};

struct TraceRecordResult {
  uint64_t written;  // frames in the file
  uint64_t dropped;
  bool ok;           // every frame taken is in the file and the file is synced and closed
  char error[kRecorderErrorMax];  // why not, when !ok
};

struct TraceRecordOptions {
  const char* path;
  int format;                 // TRACE_FORMAT_LOG or TRACE_FORMAT_ASC
  const char* interfaceName;  // the port's name in .log lines; null or "" for "portN"
  SendList* txList;           // also the frames this list's runs send; or null
  uint64_t maxFrames;         // received frames taken at most; 0 for no limit
};

// Starts recording port's received frames (and the sent ones, see TraceRecordOptions). 1; 0
// with the reason in rec->error (the file cannot be created, no writer thread, the send hook
// is taken). The recorder is big: allocate it (zero-initialised) once and reuse it.
int TraceRecorderStart(TraceRecorder* rec, CanPort* port, const TraceRecordOptions& options);
// Ends the recording: no frame is taken afterwards, the queues are written out and the file
// closed. Does nothing but fill result when the recorder is not running.
void TraceRecorderStop(TraceRecorder* rec, TraceRecordResult* result);

// Test and benchmark entry: pushes a frame as the receive side does.
void TraceRecorderTake(TraceRecorder* rec, const CanFrame& frame, bool sent);
