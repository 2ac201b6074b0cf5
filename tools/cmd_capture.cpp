// torvikctl capture [--port N] --trigger EXPR --pre N --post M --output FILE [--count K]
//                   [--dbc FILE] [--seconds S]: arms a triggered capture (app/trace/
// trace_capture.h) on card port N (default 1): each time the trigger fires, the N frames before
// the trigger frame, the trigger frame and the M after it go into a trace file in the format
// of FILE's extension, the first into FILE, the next into FILE with "-2", "-3" ... before its
// extension. It ends when K captures (default 1) are written, S seconds have passed, or on
// SIGINT/SIGTERM (a capture still taking its frames after is written as far as it got). Each
// file written is printed on standard output as "capture K: FILE"; at the end standard error
// gets "captures W" with the frames received and lost. --dbc takes the database msg= names.
// Exit 0 when K captures were written, 1 when fewer were (a file that failed, the time up).
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <memory>

#include "Common/clib/common_lib.h"
#include "app/can/port.h"
#include "app/can/receive.h"
#include "app/core/log_file.h"
#include "app/dbc/dbc_reader.h"
#include "app/trace/trace_capture.h"
#include "tools/commands.h"
#include "tools/ctl_port.h"
#include "plat/stop_signals.h"

namespace {

constexpr long kCaptureTickMs = 10;

struct CaptureCommand {
  uint32_t port = 1;
  const char* trigger = nullptr;
  double pre = -1, post = -1;
  const char* output = nullptr;
  uint32_t count = 1;
  const char* dbc = nullptr;
  double seconds = 0;
};

int Usage() {
  fprintf(stderr,
          "usage: torvikctl capture [--port N] --trigger EXPR --pre N --post M --output FILE [--count K] "
          "[--dbc FILE] [--seconds S]\n");
  return 2;
}

bool Parse(int argc, char** argv, CaptureCommand* o) {
  for (int i = 0; i < argc; i += 2) {
    if (i + 1 >= argc) return false;
    const char *name = argv[i], *value = argv[i + 1];
    double v = 0;
    const bool number = CtlParseNumber(value, 4e9, &v);
    if (!strcmp(name, "--trigger"))
      o->trigger = value;
    else if (!strcmp(name, "--output"))
      o->output = value;
    else if (!strcmp(name, "--dbc"))
      o->dbc = value;
    else if (!strcmp(name, "--port") && number && v == uint32_t(v) && v <= 0xFFFF)
      o->port = uint32_t(v);
    else if (!strcmp(name, "--pre") && number && v == uint32_t(v))
      o->pre = v;
    else if (!strcmp(name, "--post") && number && v == uint32_t(v))
      o->post = v;
    else if (!strcmp(name, "--count") && number && v == uint32_t(v) && v >= 1)
      o->count = uint32_t(v);
    else if (!strcmp(name, "--seconds") && number && v > 0)
      o->seconds = v;
    else
      return false;
  }
  return o->trigger && o->output && o->pre >= 0 && o->post >= 0;
}

double Seconds(const timespec& since) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec - since.tv_sec) + double(now.tv_nsec - since.tv_nsec) / 1e9;
}

// Prints the captures written since *printed; their number.
uint32_t PrintWritten(const TraceCapture& cap, uint32_t* printed) {
  const uint32_t written = TraceCaptureWritten(cap);
  for (; *printed < written; ++*printed) {
    char path[kCapturePathMax];
    TraceCaptureNumberedPath(cap.path, *printed + 1, path, sizeof path);
    printf("capture %u: %s\n", unsigned(*printed + 1), path);
    fflush(stdout);
  }
  return written;
}

// Ends at the count, the time or a signal.
void Follow(const CaptureCommand& o, TraceCapture* cap, uint32_t* printed) {
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    const bool stop = platStopSignalWait(kCaptureTickMs) != 0 || (o.seconds > 0 && Seconds(start) >= o.seconds);
    if (PrintWritten(*cap, printed) + cap->failures.load() >= o.count || stop) return;
  }
}

}  // namespace

int CtlRun_capture(int argc, char** argv) {
  CaptureCommand o;
  if (!Parse(argc, argv, &o)) return Usage();
  const int format = TraceFormatOfPath(o.output);
  if (format == TRACE_FORMAT_NONE) {
    fprintf(stderr, "torvikctl: %s: not a trace file name (.log or .asc)\n", o.output);
    return 2;
  }
  std::unique_ptr<DbcDatabase> db;
  if (o.dbc) {
    DbcError error{};
    db = DbcLoadFile(o.dbc, &error);
    if (!db) {
      fprintf(stderr, "torvikctl: %s\n", DbcErrorText(error).c_str());
      return 1;
    }
  }
  TraceTrigger trigger;
  char error[kCaptureErrorMax];
  if (!TraceTriggerParse(o.trigger, db.get(), &trigger, error, sizeof error)) {
    fprintf(stderr, "torvikctl: trigger: %s\n", error);
    return 2;
  }
  platStopSignalsBlock();
  ClibInit(LogFileOpen);
  CanPort* port = CtlOpenCardPort(o.port);
  if (!port) {
    LogMessage(nullptr);
    return 1;
  }
  auto cap = std::make_unique<TraceCapture>();
  int rc = 1;
  // Armed before receiving starts, so that the card's queue goes through the trigger too.
  if (!TraceCaptureStart(cap.get(), port, {o.trigger, db.get(), uint32_t(o.pre), uint32_t(o.post), o.output, format, o.count},
                         error, sizeof error)) {
    fprintf(stderr, "torvikctl: capture: %s\n", error);
  } else {
    const bool receiving = CtlReceiveStart(port);
    uint32_t printed = 0;
    if (receiving) Follow(o, cap.get(), &printed);
    CanReceiveStop(port);
    TraceCaptureStop(cap.get());
    PrintWritten(*cap, &printed);  // one cut short by the end, too
    char file[kCapturePathMax], failure[kCaptureErrorMax];
    TraceCaptureLast(cap.get(), file, sizeof file, failure, sizeof failure);
    if (failure[0]) fprintf(stderr, "torvikctl: %s\n", failure);
    const uint32_t written = TraceCaptureWritten(*cap);
    if (receiving) {
      char lost[24];
      CtlCardOverruns(port, lost, sizeof lost);
      fprintf(stderr, "captures %u received %u lost %s\n", unsigned(written), unsigned(port->receive.counter), lost);
      CtlReportBusState(uint16_t(port->cardPort));
    }
    if (written < o.count) fprintf(stderr, "torvikctl: %u of %u captures written\n", unsigned(written), unsigned(o.count));
    rc = receiving && written >= o.count && !failure[0] ? 0 : 1;
  }
  CtlCloseCardPort(port);
  LogMessage(nullptr);
  return rc;
}
