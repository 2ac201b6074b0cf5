// monitor_windows.cpp - the windows' state record and its reset.
#include "app/windows/monitor_windows.h"

MonitorWindows gMonitorWindows;

void MonitorWindowsReset() { gMonitorWindows = MonitorWindows{}; }
