// torvikctl ids [--port N] [--seconds S] [--expect FILE] [--interval I]: opens card port N
// (default 1) as the monitor does, receives, and prints the statistics of every identifier seen
// at the end (after S seconds, or on SIGINT/SIGTERM) and, with --interval, every I seconds:
//
//   ID DLC COUNT RATE_HZ PERIOD_MS JITTER_MS STATE DATA     one line per identifier, sorted
//   load L.L% peak P.P% frames/s F at B bit/s                 then the bus load
//
// ID is three hex digits, STATE ok, late, early or missing, DATA the last frame's bytes in hex
// ("-" for none, "R" or "Rd" for a remote frame as dump writes it). The statistics are the
// receive thread's own (the same the identifiers window shows); --expect loads expected periods
// from a file (format in app/can/id_expect_file.h) instead of learning them. At the end the
// frames received and lost go to standard error.
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>


#include "Common/clib/common_lib.h"
#include "app/can/id_expect_file.h"
#include "app/can/id_stats.h"
#include "app/can/port.h"
#include "app/can/receive.h"
#include "app/core/log_file.h"
#include "plat/clock.h"
#include "tools/commands.h"
#include "tools/ctl_port.h"
#include "plat/stop_signals.h"

constexpr long kIdsTickMs = 10;  // how often the main thread looks up

struct IdsOptions {
  uint32_t port = 1;
  double seconds = 0;   // 0: until a stop signal
  double interval = 0;  // 0: only at the end
  const char* expect = nullptr;
};

static int Usage() {
  fprintf(stderr, "usage: torvikctl ids [--port N] [--seconds S] [--expect FILE] [--interval I]\n");
  return 2;
}

static bool ParseOptions(int argc, char** argv, IdsOptions* o) {
  for (int i = 0; i < argc; i += 2) {
    if (i + 1 >= argc) return false;
    double v;
    if (strcmp(argv[i], "--expect") == 0)
      o->expect = argv[i + 1];
    else if (!CtlParseNumber(argv[i + 1], 4e9, &v))
      return false;
    else if (strcmp(argv[i], "--port") == 0 && v == (uint32_t)v && v <= 0xFFFF)
      o->port = (uint32_t)v;
    else if (strcmp(argv[i], "--seconds") == 0)
      o->seconds = v;
    else if (strcmp(argv[i], "--interval") == 0 && v > 0)
      o->interval = v;
    else
      return false;
  }
  return true;
}

static void FormatData(const IdStat& s, char* out) {
  int bytes = s.dlc > 8 ? 8 : s.dlc;
  if (s.rtr)
    snprintf(out, 8, s.dlc ? "R%u" : "R", (unsigned)s.dlc);
  else if (bytes == 0)
    strcpy(out, "-");
  else
    for (int i = 0; i < bytes; ++i) snprintf(out + 2 * i, 3, "%02X", s.data[i]);
}

// One row: the identifier as 3 or 8 hex digits, the length column ("fdN" for an FD frame of N
// bytes), the figures and the data (all of an FD frame's bytes).
static void PrintRow(const char* id, const IdStat& s, const IdOther* other, uint64_t now) {
  IdFigures f = IdStatsFigures(s, now);
  char length[8];
  char data[2 * kIdFdDataMax + 1];
  if (other && (other->kind & kIdKindFd)) {
    snprintf(length, sizeof length, "fd%u", (unsigned)other->len);
    data[0] = other->len ? 0 : '-', data[1] = 0;
    for (int i = 0; i < other->len; ++i) snprintf(data + 2 * i, 3, "%02X", other->fdData[i]);
  } else {
    snprintf(length, sizeof length, "%u", (unsigned)s.dlc);
    FormatData(s, data);
  }
  printf("%s %s %llu %.2f %.3f %.3f %s %s\n", id, length, (unsigned long long)s.count, f.rateHz, f.periodMs,
         f.jitterMs, kIdStateNames[f.state], data);
}

// The 11-bit identifiers first (classic, then FD of the same number), then the 29-bit ones.
static bool OtherBefore(const IdOther* a, const IdOther* b) {
  const bool extA = a->kind & kIdKindExtended, extB = b->kind & kIdKindExtended;
  if (extA != extB) return !extA;
  return a->id != b->id ? a->id < b->id : a->kind < b->kind;
}

// One block: the identifiers seen, then the load line.
static void PrintStatistics(CanPort* port, IdStatsTable* copy) {
  CanIdStatsCopy(port->receive.stats.get(), copy);
  uint64_t now = IdStatsNow(*copy, platMicroseconds());
  std::vector<const IdOther*> others;
  // Entries without frames carry only a period set for them.
  for (uint32_t i = 0; i < copy->otherCount; ++i)
    if (copy->others[i].stat.count) others.push_back(&copy->others[i]);
  std::sort(others.begin(), others.end(), OtherBefore);
  size_t next = 0;
  char id[12];
  for (int n = 0; n < kIdCount; ++n) {
    for (; next < others.size() && !(others[next]->kind & kIdKindExtended) && others[next]->id < (uint32_t)n; ++next) {
      snprintf(id, sizeof id, "%03X", (unsigned)others[next]->id);
      PrintRow(id, others[next]->stat, others[next], now);
    }
    const IdStat& s = copy->ids[n];
    if (!s.count) continue;
    snprintf(id, sizeof id, "%03X", (unsigned)n);
    PrintRow(id, s, nullptr, now);
  }
  for (; next < others.size(); ++next) {
    const bool ext = others[next]->kind & kIdKindExtended;
    snprintf(id, sizeof id, ext ? "%08X" : "%03X", (unsigned)others[next]->id);
    PrintRow(id, others[next]->stat, others[next], now);
  }
  if (copy->othersLost)
    fprintf(stderr, "torvikctl: %llu frames of identifiers beyond the %d the table holds\n",
            (unsigned long long)copy->othersLost, kIdOthersMax);
  uint32_t bitRate = CanPortBitRate(port);
  BusLoadFigures load = IdStatsLoad(*copy, now, bitRate, CanPortDataBitRate(port));
  printf("load %.1f%% peak %.1f%% frames/s %.0f at %u bit/s\n", load.loadPercent, load.peakPercent,
         load.framesPerSecond, (unsigned)bitRate);
  fflush(stdout);
}

static double SecondsSince(const timespec& start) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)(now.tv_sec - start.tv_sec) + (double)(now.tv_nsec - start.tv_nsec) / 1e9;
}

// Prints a block every interval until the time is up or a stop signal arrives.
static void Run(const IdsOptions& o, CanPort* port, IdStatsTable* copy) {
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  double nextBlock = o.interval;
  for (;;) {
    if (platStopSignalWait(kIdsTickMs)) return;
    if (ferror(stdout)) return;
    double passed = SecondsSince(start);
    if (o.seconds > 0 && passed >= o.seconds) return;
    if (o.interval > 0 && passed >= nextBlock) {
      PrintStatistics(port, copy);
      while (nextBlock <= passed) nextBlock += o.interval;
    }
  }
}

int CtlRun_ids(int argc, char** argv) {
  IdsOptions o;
  if (!ParseOptions(argc, argv, &o)) return Usage();
  IdExpectations expect{};
  char error[300];
  if (o.expect && !IdExpectRead(o.expect, &expect, error, sizeof(error))) {
    fprintf(stderr, "torvikctl: %s: %s\n", o.expect, error);
    return 1;
  }
  platStopSignalsBlock();

  ClibInit(LogFileOpen);
  CanPort* port = CtlOpenCardPort(o.port);
  int rc = 1;
  if (port) {
    if (CtlReceiveStart(port)) {
      {
        std::lock_guard<std::mutex> guard(port->receive.stats->lock);
        IdExpectApply(expect, &port->receive.stats->table);
      }
      // The table is large: one copy on the heap serves every block.
      std::unique_ptr<IdStatsTable> copy(new IdStatsTable);
      Run(o, port, copy.get());
      CanReceiveStop(port);
      PrintStatistics(port, copy.get());
      char lost[24];
      CtlCardOverruns(port, lost, sizeof(lost));
      fprintf(stderr, "received %llu lost %s\n", (unsigned long long)copy->frames, lost);
      CtlReportBusState((uint16_t)port->cardPort);
      rc = 0;
    }
  }
  CtlCloseCardPort(port);
  LogMessage(nullptr);
  return rc;
}
