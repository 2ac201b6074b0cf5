// bench_replay_timing [--frames N] [--gap-us G]: how closely a replayed trace keeps its gaps.
//
// Writes a trace of N frames (default 10,000) G microseconds apart (default 1,000: 1,000
// frames/s) as a .log file, replays it (TraceReplay, as torvikctl replay does) on card port 2
// of the default registry while card port 1 on the same simulated bus receives, and compares
// the gaps between the receive time stamps (the bus's delivery times) with the trace's gaps:
// the error of each gap, p50, p99 and the largest, in microseconds. Printed, never judged.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "app/can/port.h"
#include "app/can/receive.h"
#include "app/trace/trace_format.h"
#include "app/trace/trace_replay.h"

struct Heard {
  std::mutex lock;
  std::vector<uint64_t> times;
};

static void Take(CanPort*, const CanFrame* msg, void* user) {
  Heard* h = static_cast<Heard*>(user);
  std::lock_guard<std::mutex> guard(h->lock);
  h->times.push_back(msg->frame.timeUs);
}

static bool NoStop(void*, long waitMs) {
  if (waitMs > 0) usleep(useconds_t(waitMs) * 1000);
  return false;
}
static void Print(void*, const char* text) { fprintf(stderr, "%s\n", text); }

int main(int argc, char** argv) {
  long frames = 10000, gapUs = 1000;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc && atol(argv[i + 1]) > 1)
      frames = atol(argv[++i]);
    else if (strcmp(argv[i], "--gap-us") == 0 && i + 1 < argc && atol(argv[i + 1]) > 0)
      gapUs = atol(argv[++i]);
    else {
      fprintf(stderr, "usage: bench_replay_timing [--frames N] [--gap-us G]\n");
      return 2;
    }
  }
  printf("command:");
  for (int i = 0; i < argc; ++i) printf(" %s", argv[i]);
  printf("\n");

  char path[] = "/tmp/bench_replay_XXXXXX.log";
  const int fd = mkstemps(path, 4);
  if (fd < 0) return 1;
  close(fd);
  TraceWriter* w = new TraceWriter;
  if (!TraceWriterOpen(w, path, TRACE_FORMAT_LOG)) return 1;
  for (long i = 0; i < frames; ++i) {
    CanFrame f{};
    f.frame.timeUs = 1700000000000000ull + uint64_t(i) * uint64_t(gapUs);
    f.frame.id = uint32_t(i & 0x7FF);
    f.port = 2;
    f.frame.len = 8;
    for (int b = 0; b < 8; ++b) f.frame.data[b] = uint8_t(i >> (8 * (b % 4)));
    TraceWriterAdd(w, f);
  }
  TraceWriterClose(w);
  delete w;

  CanPort* rx = new CanPort{};
  CanPort* tx = new CanPort{};
  if (!CanPortInit(rx, 0) || !CanPortInit(tx, 1)) {
    fprintf(stderr, "bench_replay_timing: devices 0 and 1 of the registry do not open\n");
    return 1;
  }
  Heard heard;
  heard.times.reserve(size_t(frames));
  CanReceiveAddConsumer(rx, Take, &heard);
  CanReceiveStart(rx);
  TraceReplayRun run{};
  run.path = path;
  run.cardPort = uint16_t(tx->cardPort);
  run.passes = 1;
  run.speed = 1;
  run.stopAsked = NoStop;
  run.message = Print;
  TraceReplay(&run);
  usleep(100000);
  CanReceiveStop(rx);
  unlink(path);

  std::vector<double> errors;
  {
    std::lock_guard<std::mutex> guard(heard.lock);
    for (size_t i = 1; i < heard.times.size(); ++i)
      errors.push_back(double(heard.times[i] - heard.times[i - 1]) - double(gapUs));
  }
  std::vector<double> magnitude(errors.size());
  std::transform(errors.begin(), errors.end(), magnitude.begin(), [](double e) { return e < 0 ? -e : e; });
  std::sort(magnitude.begin(), magnitude.end());
  auto at = [&](double q) { return magnitude.empty() ? 0.0 : magnitude[size_t(q * double(magnitude.size() - 1))]; };
  printf("frames %ld, gap %ld us: sent %llu failed %llu, received %zu\n", frames, gapUs,
         (unsigned long long)run.sent, (unsigned long long)run.failed, heard.times.size());
  printf("gap error (us): p50 %.0f  p99 %.0f  max %.0f\n", at(0.5), at(0.99), at(1.0));
  CanPortDestroy(rx);
  CanPortDestroy(tx);
  delete rx;
  delete tx;
  return 0;
}
