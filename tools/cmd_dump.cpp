// torvikctl dump [--port N] [--count K] [--seconds S]: opens card port N (default 1) as the
// monitor does (default settings), receives, and prints every frame in the can-utils log
// format "(sec.usec) portN III#DATA" ("III#R" for a remote frame, "III#Rd" when it asks for
// d > 0 bytes), which can-utils' log2asc takes as it is ("log2asc portN"). It ends when K frames
// were printed, S seconds have passed, or on SIGINT/SIGTERM, and then prints to standard error
// the frames received, the frames the card lost to overruns, and the receive numbering.
//
// Frames come from the receive thread's per-message observer, so none is missed when the
// monitor's 16-entry ring wraps between two reads. The overrun count comes from the card
// library's extension call ads841PortCounters where the library has it ("unknown" otherwise).
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <atomic>

#include "Common/clib/common_lib.h"
#include "ads841/ads841_ext.h"
#include "app/can/port.h"
#include "app/can/receive.h"
#include "app/core/log_file.h"
#include "tools/commands.h"
#include "tools/ctl_port.h"
#include "tools/stop_signals.h"

constexpr long kDumpTickNs = 10 * 1000 * 1000;  // how often the main thread looks up

struct DumpOptions {
  uint32_t port = 1;
  uint64_t count = 0;    // 0: no limit
  double seconds = 0;    // 0: no limit
};

struct DumpState {
  uint64_t limit;
  std::atomic<uint64_t> received{0};
  uint32_t cardPort;
};

static int Usage() {
  fprintf(stderr, "usage: torvikctl dump [--port N] [--count K] [--seconds S]\n");
  return 2;
}

static bool ParseOptions(int argc, char** argv, DumpOptions* o) {
  for (int i = 0; i < argc; i += 2) {
    double v;
    if (i + 1 >= argc || !CtlParseNumber(argv[i + 1], 4e9, &v)) return false;
    if (strcmp(argv[i], "--port") == 0 && v == (uint32_t)v && v <= 0xFFFF)
      o->port = (uint32_t)v;
    else if (strcmp(argv[i], "--count") == 0 && v == (uint64_t)v)
      o->count = (uint64_t)v;
    else if (strcmp(argv[i], "--seconds") == 0)
      o->seconds = v;
    else
      return false;
  }
  return true;
}

// Runs on the receive thread, once per frame.
static void PrintFrame(CanPort*, const CanMsgRecord* msg, void* user) {
  DumpState* st = (DumpState*)user;
  if (st->limit && st->received.load() >= st->limit) return;
  char data[2 * kCanDataMax + 1] = "";
  if (msg->rtr)
    snprintf(data, sizeof(data), msg->dlen ? "R%u" : "R", (unsigned)msg->dlen);
  else
    for (int i = 0; i < msg->dlen; ++i) snprintf(data + 2 * i, 3, "%02X", msg->data[i]);
  printf("(%llu.%06llu) port%u %03X#%s\n", (unsigned long long)(msg->timeUs / 1000000),
         (unsigned long long)(msg->timeUs % 1000000), st->cardPort,
         msg->id8 * 8u + msg->id3, data);
  st->received.fetch_add(1);
}

// The frames the card could not carry, by kind, when the bus had any.
static void ReportSkipped(uint16_t port) {
  Ads841SkippedFrames s{};
  if (!Ads841ExtSkippedFrames(port, &s) || s.extended + s.error + s.fd == 0) return;
  fprintf(stderr, "skipped 29-bit %llu error %llu fd %llu (frames the card cannot carry)\n",
          (unsigned long long)s.extended, (unsigned long long)s.error, (unsigned long long)s.fd);
}

// Waits in ticks until the count is reached, the time is up or a stop signal arrives.
static void WaitForEnd(const DumpOptions& o, const DumpState& st, const sigset_t& stopSignals) {
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (StopSignalWait(stopSignals, kDumpTickNs / 1000000)) return;
    // Standard output that cannot be written ends the dump; main reports it.
    if (fflush(stdout) != 0 || ferror(stdout)) return;
    if (o.count && st.received.load() >= o.count) return;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    double passed = (double)(now.tv_sec - start.tv_sec) + (double)(now.tv_nsec - start.tv_nsec) / 1e9;
    if (o.seconds > 0 && passed >= o.seconds) return;
  }
}

int CtlRun_dump(int argc, char** argv) {
  DumpOptions o;
  if (!ParseOptions(argc, argv, &o)) return Usage();
  const sigset_t stopSignals = StopSignalsBlock();

  ClibInit(LogFileOpen);
  CanPort* port = CtlOpenCardPort(o.port);
  DumpState st{o.count, {0}, o.port};
  int rc = 1;
  if (port) {
    CanReceiveSetObserver(port, PrintFrame, &st);
    if (!CanReceiveStart(port)) {
      fprintf(stderr, "torvikctl: receiving does not start on card port %u (see %s)\n", (unsigned)o.port,
              LogFileName());
    } else {
      WaitForEnd(o, st, stopSignals);
      CanReceiveStop(port);
      fflush(stdout);
      char lost[24];
      CtlCardOverruns(port, lost, sizeof(lost));
      fprintf(stderr, "received %llu lost %s numbered %u\n", (unsigned long long)st.received.load(), lost,
              (unsigned)port->receive.counter);
      ReportSkipped((uint16_t)port->cardPort);
      rc = 0;
    }
  }
  CtlCloseCardPort(port);
  LogMessage(nullptr);
  return rc;
}
