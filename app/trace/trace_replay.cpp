// trace_replay.cpp - TraceReplay: a trace file sent with its timing.
#include "app/trace/trace_replay.h"

#include <stdio.h>

#include <memory>

#include "ads841/card_errors.h"
#include "ads841/msg_image.h"
#include "app/send/send_engine.h"
#include "app/trace/trace_reader.h"
#include "plat/pacing.h"

namespace {

constexpr uint64_t kNsPerMs = 1000000;
constexpr uint64_t kLongWaitNs = 50 * kNsPerMs;   // longer waits look for a stop in slices
constexpr long kStopSliceMs = 20;

uint64_t NowNs() { return platNanoseconds(); }

// Waits until the deadline; false when a stop was asked for meanwhile.
bool WaitUntil(TraceReplayRun* run, uint64_t dueNs) {
  for (uint64_t now = NowNs(); now + kLongWaitNs < dueNs; now = NowNs()) {
    const long ms = long((dueNs - now - kLongWaitNs / 2) / kNsPerMs);
    if (run->stopAsked(run->user, ms < kStopSliceMs ? ms : kStopSliceMs)) return false;
  }
  if (run->stopAsked(run->user, 0)) return false;
  platSleepUntilNs(dueNs);
  return true;
}

// Sends one frame: a classic 11-bit one as a message image, any other kind through the card
// library's frame call. A frame the port cannot carry (an error frame, FD on a classic port, a
// library without the frame call) is counted as skipped.
void Send(TraceReplayRun* run, Ads841SendFrameFn sendFrame, const CanFrame& frame, TraceSkips* skipped) {
  int rc;
  if (MsgImageHolds(frame.frame)) {
    uint8_t image[ADS841_MSG_SIZE];
    MsgImageFromFrame(frame.frame, image);
    rc = sendEngineSys.sendMsg(run->cardPort, image, 0);
  } else {
    rc = sendFrame && Ads841FrameSendable(frame.frame) ? sendFrame(run->cardPort, &frame.frame, 0) : ADS841_ERR_ARGUMENT;
    // The frame call refuses what the port cannot carry (FD on a classic port) as an argument.
    if (rc == ADS841_ERR_ARGUMENT) {
      TraceSkipsCount(skipped, frame);
      return;
    }
  }
  if (rc == 0)
    ++run->sent;
  else
    ++run->failed;
}

// One pass over the file; false when the run is to end.
bool Pass(TraceReplayRun* run, TraceReader* reader, Ads841SendFrameFn sendFrame) {
  if (!TraceReaderOpen(reader, run->path, -1, run->message, run->user)) {
    run->readFailed = true;
    return false;
  }
  reader->only = run->channel;
  uint64_t firstUs = 0, lastUs = 0, cutUs = 0, startNs = 0;
  bool first = true;
  CanFrame frame;
  TraceSkips skipped{};
  int next;
  while ((next = TraceReaderNext(reader, &frame)) == TRACE_NEXT_FRAME) {
    const uint64_t timeUs = frame.frame.timeUs;
    if (first) {
      firstUs = lastUs = timeUs;
      startNs = NowNs();
      first = false;
    }
    uint64_t gapUs = timeUs - lastUs;
    lastUs = timeUs;
    if (run->maxGapUs && gapUs > run->maxGapUs) {
      cutUs += gapUs - run->maxGapUs;
      gapUs = run->maxGapUs;
    }
    const double waitUs = double(gapUs) / run->speed;
    if (waitUs > double(kReplayWaitNoticeUs)) {
      char text[kTraceLineMax];
      snprintf(text, sizeof text, "$trace \"%s\": line %llu waits %.1f s after the frame before", run->path,
               (unsigned long long)reader->lineNumber, waitUs / 1e6);
      run->message(run->user, text);
    }
    const uint64_t dueNs = startNs + uint64_t(double(timeUs - firstUs - cutUs) * 1000.0 / run->speed);
    if (!WaitUntil(run, dueNs)) {
      run->stopped = true;
      break;
    }
    Send(run, sendFrame, frame, &skipped);
  }
  if (next == TRACE_NEXT_FAILED) run->readFailed = true;
  char summary[512];
  TraceReaderSummary(reader, skipped, summary, sizeof summary);
  if (TraceSkipsTotal(skipped) || reader->symbolic || reader->badLines) run->message(run->user, summary);
  TraceReaderClose(reader);
  // A file without a frame the port takes (none at all, or error frames only) would make an
  // endless run spin.
  return !run->stopped && !run->readFailed && reader->frames > TraceSkipsTotal(skipped);
}

}  // namespace

void TraceReplay(TraceReplayRun* run) {
  platPacingBegin(true);
  run->sent = run->failed = 0;
  run->stopped = run->readFailed = false;
  std::unique_ptr<TraceReader> reader(new TraceReader);
  const Ads841SendFrameFn sendFrame = Ads841ExtSendFrame();
  for (uint32_t pass = 0; run->passes == 0 || pass < run->passes; ++pass)
    if (!Pass(run, reader.get(), sendFrame)) break;
  platPacingEnd();
}
