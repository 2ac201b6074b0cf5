// trace_replay.h - sends a trace file (trace_format.h) on a card port with the gaps between its
// frames, read as a stream (trace_reader.h): memory stays the same whatever the file's size.
//
// Pacing: the frames of a pass keep their times relative to the pass's first frame, scaled by
// 1 / speed, as absolute deadlines on the monotonic clock, so that neither the sends nor the
// reading add up to drift; a late frame goes out at once. While it runs, the calling thread asks
// the scheduler for a short slice, so that it wakes on time on a busy machine. A new pass starts right after the
// last frame of the one before. Only frames the file holds are sent: a line is sent once it has
// been read whole and found valid.
//
// Leaves out: mapping the trace's interfaces or channels to ports: every frame goes to the one
// port.
#pragma once

#include <stdint.h>

struct TraceReplayRun {
  const char* path;
  uint16_t cardPort;
  uint32_t passes;  // 0: until a stop is asked for
  double speed;     // > 0; 2 halves every gap
  // Waits up to waitMs (0: only looks) for a request to stop; true when there is one.
  bool (*stopAsked)(void* user, long waitMs);
  void (*message)(void* user, const char* text);  // the reader's messages
  void* user;
  // Results.
  uint64_t sent;
  uint64_t failed;
  bool stopped;     // a stop ended the run
  bool readFailed;  // the file could not be opened or reading ended on an error
};

// Runs the replay on the calling thread; sent and failed count every pass.
void TraceReplay(TraceReplayRun* run);
