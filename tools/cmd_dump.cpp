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
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <atomic>

#include "Common/clib/common_lib.h"
#include "ads841/ads841_ext.h"
#include "app/can/port.h"
#include "app/can/receive.h"
#include "app/core/log_file.h"
#include "app/trace/trace_recorder.h"
#include "tools/commands.h"
#include "tools/ctl_port.h"
#include "plat/stop_signals.h"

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
    if (!CtlParseNumber(value, 4e9, &v)) return false;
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
  // A format without a file; a file whose format is unknown is told apart by CtlRun_dump.
  return o->output || o->format == TRACE_FORMAT_NONE;
}

// An --output that names no trace file: what it is instead, on standard error. 2.
static int NoTraceFile(const char* output) {
  struct stat st;
  if (stat(output, &st) == 0 && S_ISDIR(st.st_mode))
    fprintf(stderr, "torvikctl: %s: a folder; --output names a trace file (.log or .asc)\n", output);
  else
    fprintf(stderr, "torvikctl: %s: not a trace file name (.log or .asc, or --format log|asc)\n", output);
  return 2;
}

// Runs on the receive thread, once per frame.
static void PrintFrame(CanPort*, const CanFrame* msg, void* user) {
  DumpState* st = (DumpState*)user;
  if (st->limit && st->received.load() >= st->limit) return;
  char text[kTraceLineRoom];
  fwrite(text, 1, TraceLineFormat(st->style, *msg, text, sizeof text), stdout);
  st->received.fetch_add(1);
}

// The frames the card could not carry, by kind, when the bus had any.
static void ReportSkipped(uint16_t port) {
  Ads841SkippedFrames s{};
  if (!Ads841ExtSkippedFrames(port, &s) || s.extended + s.error + s.fd == 0) return;
  fprintf(stderr, "skipped 29-bit %llu error %llu fd %llu (frames the card cannot carry)\n",
          (unsigned long long)s.extended, (unsigned long long)s.error, (unsigned long long)s.fd);
}

// Frames taken so far: printed, or handed to the recorder.
static uint64_t Taken(const DumpState& st, const TraceRecorder* rec) {
  return rec ? rec->rx.head.load() + rec->dropped.load() : st.received.load();
}

// Waits in ticks until the count is reached, the time is up, a stop signal arrives or the
// output cannot be written.
static void WaitForEnd(const DumpOptions& o, const DumpState& st, const TraceRecorder* rec) {
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (platStopSignalWait(kDumpTickNs / 1000000)) return;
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
  if (o.output && o.format == TRACE_FORMAT_NONE) return NoTraceFile(o.output);
  platStopSignalsBlock();

  ClibInit(LogFileOpen);
  CanPort* port = CtlOpenCardPort(o.port);  // says why when the port does not open
  if (!port) {
    LogMessage(nullptr);
    return 1;
  }
  DumpState st{o.count, {0}, o.port, TraceLineStyle{TRACE_FORMAT_LOG, 0, 0, ""}};
  if (o.interfaceName) TraceStyleNamePort(&st.style, uint16_t(o.port), o.interfaceName);
  TraceRecorder* rec = o.output ? new TraceRecorder{} : nullptr;
  int rc = 1;
  if (rec && !TraceRecorderStart(rec, port, {o.output, o.format, o.interfaceName, nullptr, o.count})) {
    fprintf(stderr, "torvikctl: %s: %s\n", o.output, rec->error);
  } else {
    if (!rec) CanReceiveAddConsumer(port, PrintFrame, &st);  // before: the card's queue is printed too
    const bool receiving = CtlReceiveStart(port);
    if (receiving) {
      WaitForEnd(o, st, rec);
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
      char lost[24];
      CtlCardOverruns(port, lost, sizeof(lost));
      fprintf(stderr, "received %llu lost %s numbered %u\n", (unsigned long long)received, lost,
              (unsigned)port->receive.counter);
      ReportSkipped((uint16_t)port->cardPort);
      CtlReportBusState((uint16_t)port->cardPort);
    }
  }
  CtlCloseCardPort(port);
  delete rec;
  LogMessage(nullptr);
  return rc;
}
