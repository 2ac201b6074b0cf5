// record_control.cpp - the main window's REC control.
#include "app/windows/record_control.h"

#include <stdarg.h>
#include <stdio.h>
#include <time.h>

#include "Common/clib/common_lib.h"
#include "app/can/port.h"
#include "app/core/monitor_app.h"
#include "app/trace/trace_recorder.h"
#include "app/windows/chooser_paths.h"
#include "app/windows/file_chooser.h"
#include "app/windows/monitor_windows.h"
#include "app/windows/status_line.h"
#include "gw/redraw.h"
#include "gw/widget.h"
#include "plat/clock.h"
#include "plat/files.h"

namespace {

// The recorder is allocated at the first recording and kept to the program's end: a send
// thread may still be leaving the recorder's hook when a recording stops. So it stays out of
// the windows' record, which is reset at the end of each GUI phase.
TraceRecorder* gRecorder = nullptr;

MonitorStatus* MainStatus() { return &gMonitorApp.mainStatus; }

// A status text in formatBuffer, cut to its size (a long file name loses its end).
const char* Compose(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* Compose(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(gMonitorApp.formatBuffer, kTextBufferSize, format, args);
  va_end(args);
  return gMonitorApp.formatBuffer;
}

bool Recording() { return gRecorder && gRecorder->running.load(); }

const MonitorView* ValidView(int index) {
  const MonitorView* v = &gMonitorApp.views[index];
  return v->marker == kMonitorMarker && v->port ? v : nullptr;
}

void ShowControl(bool recording) {
  gwWgt* control = gwWgtValid(gMonitorWindows.record.control);
  if (!control) return;
  if (recording)
    gwWgtSetColor(control, kRecordingColor);
  else
    gwWgtResetColor(control);
  gwWgtRedraw(control, GW_OP_REFRESH_NOW);
}

void ShowCount() {
  Compose("Recording: %llu frames to %s",
           (unsigned long long)gRecorder->written.load(), gMonitorWindows.record.path);
  StatusSet(STATUS_DETAIL_ONLY, gMonitorApp.formatBuffer, STATUS_NOW, MainStatus());
}

// Ends the recording and says how it went in the status line.
void Finish() {
  TraceRecordResult result;
  TraceRecorderStop(gRecorder, &result);
  ShowControl(false);
  gMonitorWindows.record.control = nullptr;
  char dropped[48] = "";
  if (result.dropped) snprintf(dropped, sizeof dropped, ", %llu dropped", (unsigned long long)result.dropped);
  if (result.error[0]) {
    Compose("Recording ended (%s): %llu frames in %s%s", result.error,
             (unsigned long long)result.written, gMonitorWindows.record.path, dropped);
    LogMessage("trace %s: %s, %llu frames written%s", gMonitorWindows.record.path, result.error, (unsigned long long)result.written,
               dropped);
    // The text says what happened; a status code's word before it ("Can`t set") would not.
    MonitorStatus* status = MainStatus();
    StatusSet(STATUS_DETAIL_ONLY, gMonitorApp.formatBuffer, STATUS_NOW, status);
    if (status->line) {
      gwWgtSetColor(status->line, kStatusFailColor);
      gwWgtRedraw(status->line, GW_OP_REFRESH_NOW);
    }
    return;
  }
  Compose("Recorded %llu frames to %s%s",
           (unsigned long long)result.written, gMonitorWindows.record.path, dropped);
  StatusSet(STATUS_DETAIL_ONLY, gMonitorApp.formatBuffer, STATUS_NOW, MainStatus());
}

// "trace-YYYYMMDD-HHMMSS.log" of the present local time.
void StartName(char* out, size_t size) {
  const time_t now = time(nullptr);
  struct tm t;
  platLocalTime(now, &t);
  strftime(out, size, "trace-%Y%m%d-%H%M%S.log", &t);
}

void Start(gwWgt* control) {
  const MonitorView* view = ValidView(0);
  if (!view || !view->port->active) {
    StatusSet(STATUS_DEVICE_NOT_INIT, nullptr, STATUS_QUEUE, MainStatus());
    return;
  }
  StartName(gMonitorWindows.record.path, sizeof gMonitorWindows.record.path);
  FileChooserRequest request{gMonitorApp.views[0].window, "Record trace file", CHOOSER_SAVE};
  request.filters[0] = CHOOSER_FILTER_LOG;
  request.filters[1] = CHOOSER_FILTER_ASC;
  request.filters[2] = CHOOSER_FILTER_ALL;
  request.filterCount = 3;
  request.defaultExtension = ".log";
  if (!FileChooserRun(request, gMonitorWindows.record.path)) return;
  const int format = TraceFormatOfPath(gMonitorWindows.record.path);
  if (format == TRACE_FORMAT_NONE) {
    StatusSet(STATUS_BAD_VALUE, "trace file: .log or .asc", STATUS_NOW, MainStatus());
    return;
  }
  if (!gRecorder) gRecorder = new (std::nothrow) TraceRecorder{};
  if (!gRecorder) {
    ReportError("RecordToggle", CLIB_ERR_ALLOC);
    return;
  }
  // The sender window's frames, when it sends on another port than the one received.
  const MonitorView* sender = ValidView(1);
  SendList* sent = sender && sender->port != view->port ? sender->send : nullptr;
  if (!TraceRecorderStart(gRecorder, view->port, {gMonitorWindows.record.path, format, nullptr, sent, 0})) {
    Compose("%s: %s", gMonitorWindows.record.path, gRecorder->error);
    StatusSet(STATUS_CANT_OPEN, gMonitorApp.formatBuffer, STATUS_NOW, MainStatus());
    return;
  }
  LogMessage("trace %s: recording card port %u", gMonitorWindows.record.path, unsigned(view->port->cardPort));
  gMonitorWindows.record.control = control;
  ShowControl(true);
  gMonitorWindows.record.lastTick = platTimeGetTime();
  ShowCount();
}

}  // namespace

void RecordToggle(gwWgt* widget, void*) {
  if (Recording())
    Finish();
  else
    Start(widget);
}

void RecordStatusTick() {
  if (!Recording()) return;
  if (gRecorder->failed.load()) {
    Finish();
    return;
  }
  const uint32_t now = platTimeGetTime();
  if (now - gMonitorWindows.record.lastTick < kRecordStatusEveryMs) return;
  gMonitorWindows.record.lastTick = now;
  ShowCount();
}

void RecordEnd() {
  if (!Recording()) return;
  TraceRecordResult result;
  TraceRecorderStop(gRecorder, &result);
  LogMessage("trace %s: %llu frames written at the end%s%s", gMonitorWindows.record.path, (unsigned long long)result.written,
             result.error[0] ? ", " : "", result.error);
  gMonitorWindows.record.control = nullptr;
}
