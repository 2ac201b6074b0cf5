// log_file.cpp - the log file's name and opener, and closing the log viewer.
#include "app/core/log_file.h"

#include <stdio.h>

#include "Common/clib/common_lib.h"
#include "Common/clib/file_helpers.h"
#include "app/core/monitor_app.h"
#include "plat/window_close.h"

static const char kFallbackLogName[] = "torvikPCL841.log";
// Titles of the viewer window that shows the log, searched in this order (the first in code
// page 1251: the viewer's title on Russian-language desktops).
static const char* const kViewerTitleEndings[] = {".log - \xC1\xEB\xEE\xEA\xED\xEE\xF2", ".log - Notepad"};
// With the single-instance rule the running instance is always the first.
constexpr int kInstanceCount = 1;

static const char* BaseName() { return ModuleBaseName(gMonitorApp.modulePath, nullptr, kInstanceCount); }

const char* LogFileName() {
  const char* base = BaseName();
  if (!base) return kFallbackLogName;
  snprintf(gMonitorApp.logName, sizeof gMonitorApp.logName, "%s.log", base);
  return gMonitorApp.logName;
}

FILE* LogFileOpen() { return fopen(LogFileName(), "wt"); }

const char* LogViewerClose() {
  const char* base = BaseName();
  if (!base) return nullptr;
  char title[kTextBufferSize];
  for (const char* ending : kViewerTitleEndings) {
    snprintf(title, sizeof(title), "%s%s", base, ending);
    if (WindowCloseByTitle(title)) return nullptr;
  }
  return base;
}
