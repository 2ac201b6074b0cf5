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
#include "ads841/msg_image.h"
#include "app/can/device_enum.h"
#include "app/can/port.h"
#include "app/can/receive.h"
#include "app/core/log_file.h"
#include "tools/card_report.h"
#include "tools/commands.h"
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

static bool ParseNumber(const char* text, double max, double* out) {
  char* end = nullptr;
  double v = strtod(text, &end);
  if (!text[0] || *end || !(v >= 0) || v > max) return false;
  *out = v;
  return true;
}

static bool ParseOptions(int argc, char** argv, DumpOptions* o) {
  for (int i = 0; i < argc; i += 2) {
    double v;
    if (i + 1 >= argc || !ParseNumber(argv[i + 1], 4e9, &v)) return false;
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
         (unsigned long long)(msg->timeUs % 1000000), st->cardPort, unsigned(MsgIdJoin(msg->id8, msg->id3)), data);
  st->received.fetch_add(1);
}

// The card's overrun count through the library's counters, when it has them.
static bool CardOverruns(uint16_t port, uint64_t* overruns) {
  Ads841PortCounters c{};
  if (!Ads841ExtPortCounters(port, &c)) return false;
  *overruns = c.overruns;
  return true;
}

static int DeviceForPort(const CanDeviceList& list, uint32_t port) {
  for (int i = 0; i < list.count; ++i)
    if ((list.entries[i].portNumber & 0xFFFF) == port) return list.entries[i].deviceNumber;
  return -1;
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
  CanDeviceList list{};
  __CanDeviceEnum(&list);
  int device = DeviceForPort(list, o.port);
  CanDeviceListClear(&list);
  if (device < 0) {
    fprintf(stderr, "torvikctl: no device serves card port %u (see %s)\n", (unsigned)o.port, LogFileName());
    CtlReportOpenFailures();
    LogMessage(nullptr);
    return 1;
  }
  CanPort* port = new CanPort{};
  DumpState st{o.count, {0}, o.port};
  int rc = 1;
  if (!CanPortInit(port, device)) {
    fprintf(stderr, "torvikctl: card port %u does not open (see %s)\n", (unsigned)o.port, LogFileName());
    CtlReportOpenFailures();
  } else {
    CanReceiveSetObserver(port, PrintFrame, &st);
    if (!CanReceiveStart(port)) {
      fprintf(stderr, "torvikctl: receiving does not start on card port %u (see %s)\n", (unsigned)o.port,
              LogFileName());
    } else {
      WaitForEnd(o, st, stopSignals);
      CanReceiveStop(port);
      fflush(stdout);
      uint64_t overruns = 0;
      char lost[24] = "unknown";
      if (CardOverruns((uint16_t)port->cardPort, &overruns)) snprintf(lost, sizeof(lost), "%llu", (unsigned long long)overruns);
      fprintf(stderr, "received %llu lost %s numbered %u\n", (unsigned long long)st.received.load(), lost,
              (unsigned)port->receive.counter);
      rc = 0;
    }
  }
  CanPortDestroy(port);
  delete port;
  LogMessage(nullptr);
  return rc;
}
