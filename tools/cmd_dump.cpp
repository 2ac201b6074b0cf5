// torvikctl dump [--port N] [--count K] [--seconds S] [--output FILE [--format log|asc]]
//                [--interface NAME]: opens card port N (default 1) as the monitor does (default
// settings), receives, and prints every frame in the can-utils log format "(sec.usec) portN
// III#DATA" ("III#R" for a remote frame, "III#Rd" when it asks for d > 0 bytes), which
// can-utils' log2asc takes as it is ("log2asc portN"); --interface names the port otherwise.
// With --output the frames go to FILE instead, as a trace in the format of its extension
// (.log or .asc; --format overrides), through the trace recorder, so that a slow disk never
// holds up the receive thread. It ends when K frames were taken, S seconds have passed, or on
// SIGINT/SIGTERM, and then prints to standard error the frames received (in the file, with
// --output), the frames the card lost to overruns, and the receive numbering; frames the
// recorder had to drop and a failed write are named there too and make the exit code 1.
//
// Frames come from the receive thread's per-message observer, so none is missed when the
// monitor's 16-entry ring wraps between two reads. The time of a frame is its bus time as the
// receive thread took it from the card. The overrun count comes from the card library's
// extension call ads841PortCounters where the library has it ("unknown" otherwise).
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
#include "app/can/trace_recorder.h"
#include "app/core/log_file.h"
#include "tools/card_report.h"
#include "tools/commands.h"
#include "tools/stop_signals.h"

constexpr long kDumpTickNs = 10 * 1000 * 1000;  // how often the main thread looks up

struct DumpOptions {
  uint32_t port = 1;
  uint64_t count = 0;    // 0: no limit
  double seconds = 0;    // 0: no limit
  const char* output = nullptr;
  int format = TRACE_FORMAT_NONE;  // by the output's extension unless --format
  const char* interfaceName = nullptr;
};

struct DumpState {
  uint64_t limit;
  std::atomic<uint64_t> received{0};
  uint32_t cardPort;
  TraceLineStyle style;  // .log lines on standard output
};

static int Usage() {
  fprintf(stderr,
          "usage: torvikctl dump [--port N] [--count K] [--seconds S] [--output FILE [--format log|asc]] "
          "[--interface NAME]\n");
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
    if (i + 1 >= argc) return false;
    const char* value = argv[i + 1];
    if (strcmp(argv[i], "--output") == 0) {
      o->output = value;
      continue;
    }
    if (strcmp(argv[i], "--format") == 0) {
      o->format = TraceFormatOfName(value);
      if (o->format == TRACE_FORMAT_NONE) return false;
      continue;
    }
    if (strcmp(argv[i], "--interface") == 0) {
      if (!value[0] || strlen(value) >= kTraceNameMax || strpbrk(value, " \t()#")) return false;
      o->interfaceName = value;
      continue;
    }
    double v;
    if (!ParseNumber(value, 4e9, &v)) return false;
    if (strcmp(argv[i], "--port") == 0 && v == (uint32_t)v && v <= 0xFFFF)
      o->port = (uint32_t)v;
    else if (strcmp(argv[i], "--count") == 0 && v == (uint64_t)v)
      o->count = (uint64_t)v;
    else if (strcmp(argv[i], "--seconds") == 0)
      o->seconds = v;
    else
      return false;
  }
  if (o->output && o->format == TRACE_FORMAT_NONE) o->format = TraceFormatOfPath(o->output);
  // A format without a file, or a file whose format is unknown.
  return o->output ? o->format != TRACE_FORMAT_NONE : o->format == TRACE_FORMAT_NONE;
}

// Runs on the receive thread, once per frame.
static void PrintFrame(CanPort*, const CanMsgRecord* msg, void* user) {
  DumpState* st = (DumpState*)user;
  if (st->limit && st->received.load() >= st->limit) return;
  const TraceFrame f = TraceFrameOfMsg(*msg, uint16_t(st->cardPort));
  char text[kTraceLineRoom];
  fwrite(text, 1, TraceLineFormat(st->style, f, text, sizeof text), stdout);
  st->received.fetch_add(1);
}

// The card's overrun count through the library's counters, when it has them.
static bool CardOverruns(uint16_t port, uint64_t* overruns) {
  Ads841PortCounters c{};
  if (!Ads841ExtPortCounters(port, &c)) return false;
  *overruns = c.overruns;
  return true;
}

// The frames the card could not carry, by kind, when the bus had any.
static void ReportSkipped(uint16_t port) {
  Ads841SkippedFrames s{};
  if (!Ads841ExtSkippedFrames(port, &s) || s.extended + s.error + s.fd == 0) return;
  fprintf(stderr, "skipped 29-bit %llu error %llu fd %llu (frames the card cannot carry)\n",
          (unsigned long long)s.extended, (unsigned long long)s.error, (unsigned long long)s.fd);
}

static int DeviceForPort(const CanDeviceList& list, uint32_t port) {
  for (int i = 0; i < list.count; ++i)
    if ((list.entries[i].portNumber & 0xFFFF) == port) return list.entries[i].deviceNumber;
  return -1;
}

// Frames taken so far: printed, or handed to the recorder.
static uint64_t Taken(const DumpState& st, const TraceRecorder* rec) {
  return rec ? rec->rx.head.load() + rec->dropped.load() : st.received.load();
}

// Waits in ticks until the count is reached, the time is up, a stop signal arrives or the
// output cannot be written.
static void WaitForEnd(const DumpOptions& o, const DumpState& st, const TraceRecorder* rec,
                       const sigset_t& stopSignals) {
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (StopSignalWait(stopSignals, kDumpTickNs / 1000000)) return;
    // Standard output that cannot be written ends the dump; main reports it.
    if (fflush(stdout) != 0 || ferror(stdout)) return;
    if (rec && rec->failed.load()) return;
    if (o.count && Taken(st, rec) >= o.count) return;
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
  DumpState st{o.count, {0}, o.port, TraceLineStyle{TRACE_FORMAT_LOG, 0, 0, ""}};
  if (o.interfaceName) TraceStyleNamePort(&st.style, uint16_t(o.port), o.interfaceName);
  TraceRecorder* rec = o.output ? new TraceRecorder{} : nullptr;
  int rc = 1;
  if (!CanPortInit(port, device)) {
    fprintf(stderr, "torvikctl: card port %u does not open (see %s)\n", (unsigned)o.port, LogFileName());
    CtlReportOpenFailures();
  } else if (rec && !TraceRecorderStart(rec, port, {o.output, o.format, o.interfaceName, nullptr, o.count})) {
    fprintf(stderr, "torvikctl: %s: %s\n", o.output, rec->error);
  } else {
    if (!rec) CanReceiveSetObserver(port, PrintFrame, &st);
    const bool receiving = CanReceiveStart(port) != 0;
    if (!receiving) {
      fprintf(stderr, "torvikctl: receiving does not start on card port %u (see %s)\n", (unsigned)o.port,
              LogFileName());
    } else {
      WaitForEnd(o, st, rec, stopSignals);
      CanReceiveStop(port);
      fflush(stdout);
      rc = 0;
    }
    uint64_t received = st.received.load();
    if (rec) {
      TraceRecordResult result;
      TraceRecorderStop(rec, &result);
      received = result.written;
      if (result.error[0]) fprintf(stderr, "torvikctl: %s: %s\n", o.output, result.error);
      if (result.dropped)
        fprintf(stderr, "torvikctl: %s: %llu frames dropped%s\n", o.output, (unsigned long long)result.dropped,
                result.error[0] ? "" : " (the disk did not keep up)");
      if (!result.ok) rc = 1;
    }
    if (receiving) {
      uint64_t overruns = 0;
      char lost[24] = "unknown";
      if (CardOverruns((uint16_t)port->cardPort, &overruns)) snprintf(lost, sizeof(lost), "%llu", (unsigned long long)overruns);
      fprintf(stderr, "received %llu lost %s numbered %u\n", (unsigned long long)received, lost,
              (unsigned)port->receive.counter);
      ReportSkipped((uint16_t)port->cardPort);
    }
  }
  CanPortDestroy(port);
  delete port;
  delete rec;
  LogMessage(nullptr);
  return rc;
}
