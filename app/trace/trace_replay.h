// trace_replay.h - sends a trace file (trace_format.h) on a card port with the gaps between its
// frames, read as a stream (trace_reader.h): memory stays the same whatever the file's size.
//
// Pacing: the frames of a pass keep their times relative to the pass's first frame, scaled by
// 1 / speed, as absolute deadlines on the monotonic clock, so that neither the sends nor the
// reading add up to drift; a late frame goes out at once. While it runs, the calling thread asks
// the scheduler for a short slice, so that it wakes on time on a busy machine. A new pass starts right after the
// last frame of the one before. Only frames the file holds are sent: a line is sent once it has
// been read whole and found valid. Every kind goes out: a classic 11-bit frame as a message
// image (sendEngineSys), any other through the card library's ads841SendFrame; what the port
// cannot carry (an error frame, FD on a classic port, any other kind without that call) is
// skipped and counted in the reader's summary line.
//
// A trace's channels (trace_reader.h) are not mapped to ports: one channel is sent, the one
// named in `channel`, or every frame when it is null (the caller checks that the trace has one
// channel). A gap longer than maxGapUs (when set) is shortened to it; a wait of more than
// kReplayWaitNoticeUs is announced through message before it starts.
#pragma once

#include <stdint.h>

constexpr uint64_t kReplayWaitNoticeUs = 10000000;

struct TraceReplayRun {
  const char* path;
  const char* channel;  // the trace's channel to send, null: all
  uint64_t maxGapUs;    // 0: gaps as the trace has them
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
