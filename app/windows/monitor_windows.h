// monitor_windows.h - the windows' part of the monitor's state, MonitorWindows: the panel
// instances of the receive view and the sender panel (one per view of MonitorApp) and of each
// port slot in the setup window, and what each window keeps between its messages.
// MonitorWindowsReset puts it back as it was at program load; the GUI phase calls it at its end.
//
// Kept beside MonitorApp rather than in it, so that the application record (app/core) stays
// free of the toolkit and the command-line tool links no display library.
//
// Left out: the trace recorder of the REC control (record_control.cpp), which lives to the
// program's end whatever is reset, since a send thread may still be leaving its hook.
#pragma once

#include <atomic>
#include <memory>

#include "app/core/monitor_app.h"
#include "app/dbc/dbc_database.h"
#include "app/windows/file_chooser.h"
#include "app/windows/ids_window.h"
#include "app/windows/plot_window.h"
#include "app/windows/sender_window_internal.h"
#include "app/windows/status_line.h"
#include "app/windows/trace_window.h"
#include "gw/widget.h"
#include "plat/gui/window.h"

// The REC control while a recording runs (record_control.cpp).
struct RecordControlState {
  gwWgt* control = nullptr;
  ChooserPathBuffer path = {};
  uint32_t lastTick = 0;  // when the status line's count was last renewed
};

struct MonitorWindows {
  gwPanel viewPanels[kViews];      // 0: the receive view, 1: the sender panel; value: the view
  gwPanel setupPanels[kPortSlots];  // each port slot's panel in the setup window; value: the slot
  float receiveHexTextX = 0;  // receive_view.cpp: the first data cell's caption position as
                              // built, to which hex mode returns
  SwState sender;                  // sender_window*.cpp
  MonitorStatus senderStatus = {STATUS_NONE, nullptr};
  // main_window.cpp: the name the Open... chooser starts with and returns; as long as the
  // system's paths, which the program's text buffers are not.
  ChooserPathBuffer scriptName = {};
  // ids_window.cpp: the name Load... and Save... of the expected periods start with and return.
  ChooserPathBuffer expectName = {};
  FileChooser* chooser = nullptr;  // file_chooser.cpp: the chooser being shown
  IdsState ids;                    // ids_window.cpp
  PlotState plot;                  // plot_window.cpp
  ChooserPathBuffer plotCsvName = {};  // plot_window.cpp: the name CSV... starts with and returns
  TraceWindowState trace;          // trace_window.cpp
  // The database the windows decode with, loaded by the identifiers window's DBC... button;
  // null while none is loaded. A consumer on a receive thread keeps its own copy of the
  // pointer, so a database replaced on the GUI thread lives until its last reader lets go.
  std::shared_ptr<const DbcDatabase> database;
  RecordControlState record;
  // main_window.cpp: the state of busSaidPort's bus the status line last followed (ADS841_STATE_*)
  const CanPort* busSaidPort = nullptr;
  uint32_t busSaidState = 0;
  // Read by other threads, which notify the windows through them: null while none exists.
  std::atomic<PlatWnd> mainWindow{nullptr};    // main_window.cpp: the receive threads
  std::atomic<PlatWnd> senderWindow{nullptr};  // sender_window.cpp: the send thread
};

// The one record; as constructed at program load.
extern MonitorWindows gMonitorWindows;

void MonitorWindowsReset();
