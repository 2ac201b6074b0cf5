// monitor_windows.h - the windows' part of the monitor's state, MonitorWindows: the panel
// instances of the receive view and the sender panel (one per view of MonitorApp) and of each
// port slot in the setup window. MonitorWindowsReset puts it back as it was at program load;
// the GUI phase calls it at its end.
//
// Kept beside MonitorApp rather than in it, so that the application record (app/core) stays
// free of the toolkit and the command-line tool links no display library.
#pragma once

#include "app/core/monitor_app.h"
#include "gw/widget.h"

struct MonitorWindows {
  gwPanel viewPanels[kViews];      // 0: the receive view, 1: the sender panel; value: the view
  gwPanel setupPanels[kPortSlots];  // each port slot's panel in the setup window; value: the slot
};

// The one record; all zero at program load.
extern MonitorWindows gMonitorWindows;

void MonitorWindowsReset();
