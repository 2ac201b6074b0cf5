// bench_trace_filter [--frames N] [--runs R]: the trace window's ring filled with N frames
// (default 10,000,000: 11-bit frames of 64 identifiers, every 16th a 29-bit frame, every 64th
// an FD frame of 64 bytes, every 1000th an error frame), then for each of a set of filter
// expressions the time to filter the whole ring into an index and to find the next match from
// the oldest frame and the previous one from the newest, R times each (default 9): the median
// and the slowest in ms (the index made anew, with room for the whole ring, as the trace
// window's), and the matches ("not kind=err" takes nearly every frame). Also the ring's memory and bytes per frame.
// Printed, never judged.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "app/trace/trace_ring.h"

static double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

static CanFrame Frame(uint64_t n) {
  CanFrame f{};
  f.frame.timeUs = 1700000000000000ull + n * 47;
  f.frame.id = 0x100 + uint32_t(n % 64);
  f.frame.len = 8;
  for (int i = 0; i < 8; ++i) f.frame.data[i] = uint8_t(n >> (i * 3));
  if (n % 16 == 5) f.frame.id = 0x18FEF100 | uint32_t(n & 0xFF), f.frame.flags = ADS841_FRAME_EXTENDED;
  if (n % 64 == 7) f.frame.flags = ADS841_FRAME_FD | ADS841_FRAME_BRS, f.frame.len = 64;
  if (n % 1000 == 999) f.frame.flags = ADS841_FRAME_ERROR, f.frame.id = 0x4;
  f.dir = n % 10 == 3 ? CAN_DIR_TX : CAN_DIR_RX;
  return f;
}

struct Timing {
  double median, worst;
};

static Timing Summary(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return Timing{v[v.size() / 2], v.back()};
}

int main(int argc, char** argv) {
  uint64_t frames = kTraceRingDefaultFrames;
  int runs = 9;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!strcmp(argv[i], "--frames")) frames = strtoull(argv[i + 1], nullptr, 10);
    if (!strcmp(argv[i], "--runs")) runs = std::max(1, atoi(argv[i + 1]));
  }
  auto ring = TraceRingCreate(frames, 1);
  const double fillStart = NowMs();
  for (uint64_t n = 0; n < frames; ++n) TraceRingPush(ring.get(), Frame(n));
  const double fillMs = NowMs() - fillStart;
  const uint64_t head = TraceRingHead(*ring), first = TraceRingFirst(*ring, head);
  printf("bench_trace_filter --frames %llu --runs %d\n", (unsigned long long)frames, runs);
  printf("ring: %llu frames pushed in %.0f ms, %llu readable, memory %.1f MB (%.1f bytes a frame)\n",
         (unsigned long long)head, fillMs, (unsigned long long)(head - first), ring->memory.load() / 1e6,
         double(ring->memory.load()) / double(head));
  const char* const exprs[] = {"id=0x100-0x10F", "id=0x18FEF100/0x1FFFFF00", "kind=fd and data=..01",
                               "dir=tx and not (id=100 or id=101)", "id=0x7FF", "not kind=err"};
  for (const char* expr : exprs) {
    TraceFilter f;
    char error[kTraceFilterErrorMax];
    if (!TraceFilterCompile(expr, nullptr, &f, error, sizeof error)) {
      printf("%s: %s\n", expr, error);
      return 1;
    }
    std::vector<double> filterMs, findMs;
    size_t matches = 0;
    int64_t next = -1, prev = -1;
    for (int r = 0; r < runs; ++r) {
      // A fresh index each run, with room for the whole ring as the window's has.
      double t0 = NowMs();
      std::vector<uint64_t> index;
      index.reserve(head - first);
      TraceRingFilter(*ring, f, first, head, &index);
      filterMs.push_back(NowMs() - t0);
      matches = index.size();
      t0 = NowMs();
      next = TraceRingFind(*ring, f, first, 1, first, head);
      prev = TraceRingFind(*ring, f, head, -1, first, head);
      findMs.push_back(NowMs() - t0);
    }
    const Timing ft = Summary(filterMs), fi = Summary(findMs);
    printf("%-36s filter median %6.1f ms worst %6.1f ms  find next+previous median %6.1f ms worst %6.1f ms  matches %zu (next %lld previous %lld)\n",
           expr, ft.median, ft.worst, fi.median, fi.worst, matches, (long long)next, (long long)prev);
  }
  return 0;
}
