// monitor_windows.cpp - the windows' state record and its reset.
#include "app/windows/monitor_windows.h"

MonitorWindows gMonitorWindows;

// Every field as at program load; the two window handles are atomics and cannot be assigned
// with the rest.
void MonitorWindowsReset() {
  MonitorWindows& w = gMonitorWindows;
  for (gwPanel& p : w.viewPanels) p = gwPanel{};
  for (gwPanel& p : w.setupPanels) p = gwPanel{};
  w.receiveHexTextX = 0;
  w.sender = SwState{};
  w.senderStatus = MonitorStatus{STATUS_NONE, nullptr};
  w.scriptName[0] = 0;
  w.chooser = nullptr;
  w.ids = IdsState{};
  w.plot = PlotState{};
  w.plotCsvName[0] = 0;
  TraceWindowDetach();
  w.trace = TraceWindowState{};
  w.database.reset();
  w.record = RecordControlState{};
  w.mainWindow.store(nullptr);
  w.senderWindow.store(nullptr);
}
