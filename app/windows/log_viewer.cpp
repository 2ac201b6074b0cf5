// log_viewer.cpp - starting and closing the log viewer.
#include "app/windows/log_viewer.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "Common/clib/common_lib.h"
#include "app/core/log_file.h"
#include "app/core/monitor_app.h"
#include "plat/process.h"
#include "plat/gui/window_close.h"

// Titles of the viewer window that shows the log, searched in this order (the first in code
// page 1251: the viewer's title on Russian-language desktops).
static const char* const kViewerTitleEndings[] = {".log - \xC1\xEB\xEE\xEA\xED\xEE\xF2", ".log - Notepad"};
// The title the started viewer is given: the one it is closed by.
static const char kViewerTitleEnding[] = ".log - Notepad";

const char* LogViewerClose() {
  const char* base = LogFileBaseName();
  if (!base) return nullptr;
  char title[kTextBufferSize];
  for (const char* ending : kViewerTitleEndings) {
    snprintf(title, sizeof(title), "%s%s", base, ending);
    if (WindowCloseByTitle(title)) return nullptr;
  }
  return base;
}

// Starts the viewer of the log in the current directory; 1 when it was started.
static int ViewerStart(const char* base) {
  char title[kTextBufferSize];
  snprintf(title, sizeof(title), "%s%s", base, kViewerTitleEnding);
  return platStartTextViewer(title, LogFileName());
}

int LogViewerToggle() {
  const char* base = LogViewerClose();
  if (!base) return 1;
  const char* start = gMonitorApp.startDirectory;
  if (!start) return 0;
  // The log lives in the start directory; a file dialog may have moved the current one.
  if (!getcwd(gMonitorApp.titleBuffer, kTextBufferSize - 1)) gMonitorApp.titleBuffer[0] = 0;
  if (chdir(start) != 0) return 0;
  const int started = ViewerStart(base);
  if (gMonitorApp.titleBuffer[0] && chdir(gMonitorApp.titleBuffer) != 0) LogMessage("can`t restore directory %s", gMonitorApp.titleBuffer);
  return started;
}
