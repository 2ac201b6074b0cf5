// gui_phase.cpp - the GUI phase, with the widget-tree probe while it runs and the log viewer
// closed at its end.
#include "app/windows/gui_phase.h"

#include "Common/clib/common_lib.h"
#include "app/core/startup.h"
#include "app/windows/close_signals.h"
#include "app/windows/log_viewer.h"
#include "app/windows/main_window.h"
#include "app/windows/monitor_windows.h"
#include "gw/gw.h"
#include "gw/widget_dump.h"
#include "plat/gui/window.h"

int MonitorGuiPhase() {
  // The X server going away while the windows run closes the ports as EXIT would.
  platSetDisplayLostHook(MonitorDisplayLost);
  gwWidgetDumpStart();
  CloseSignalsStart();
  gwApi* api = gwInit();
  if (!api) {
    CloseSignalsStop();
    gwWidgetDumpStop();
    return 0;
  }
  try {
    if (!MainWindowBuild())
      LogMessage("***Can`t init GUI");
    else
      api->run(0);
    api->shutdown();
  } catch (...) {
    ReportError("_tWinMain", CLIB_ERR_EXCEPTION);
  }
  CloseSignalsStop();
  gwWidgetDumpStop();
  MonitorWindowsReset();
  // The program's end closes the log viewer it opened.
  LogViewerClose();
  return 1;
}
