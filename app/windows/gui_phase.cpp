// gui_phase.cpp - the GUI phase, with the widget-tree probe while it runs.
#include "app/windows/gui_phase.h"

#include "Common/clib/common_lib.h"
#include "app/windows/close_signals.h"
#include "app/windows/main_window.h"
#include "gw/gw.h"
#include "gw/widget_dump.h"

int MonitorGuiPhase() {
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
  return 1;
}
