// monitor_app.h - the application record MonitorApp, which owns everything of the monitor:
// the two port slots with their send lists, the two views, the device list, the status
// records, the start directory, the last script names, the four shared text buffers and the
// log file's names.
// MonitorAppReset puts it back as it was at program load, so that a second start-up (tests,
// REINIT of the whole program) finds nothing of the first.
//
// The windows: view 0's window is the main window, view 1's the sender window, setupWindow the
// card setup window; each pointer is cleared when its window is destroyed.
// Leaves out: the windows' own state, the toolkit's panels among it (MonitorWindows,
// app/windows/monitor_windows.h): this layer knows the toolkit's records by name only.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/can/device_enum.h"
#include "app/can/port.h"
#include "app/send/send_list.h"

struct gwWindow;
struct gwWgt;

constexpr int kPortSlots = 2;
constexpr int kViews = 2;
constexpr size_t kTextBufferSize = 261;  // each buffer, terminating zero included

// Status record of a window: the last status code shown (-1 none yet), its status line, and
// the detail shown with that code (empty for none).
struct MonitorStatus {
  int statusLevel;
  gwWgt* line;
  char detail[kTextBufferSize] = {};
};

// Marker of a port slot whose port was opened at start-up, and of a valid view.
constexpr uint32_t kMonitorMarker = 0x43505254;

// The binding of a window's view to a port and the send list that sends on it: view 0 is the
// main window's receive view, view 1 the sender window's view.
struct MonitorView {
  uint32_t marker;
  gwWindow* window;
  CanPort* port;
  int* statusLevel;  // level of the status record the view reports to
  SendList* send;    // the send list bound to port (its slot's)
};

struct PortSlot {
  uint32_t marker;  // kMonitorMarker once the slot's port was opened
  CanPort port;
  SendList send;  // the port's send list, bound to it (SendListBindPort) when the slot opens
  MonitorStatus* status;  // the setup window's status record while its panel exists
};

struct MonitorApp {
  gwWindow* setupWindow;
  PortSlot slots[kPortSlots];
  MonitorStatus setupStatus;
  MonitorView views[kViews];  // 0: main window's receive view, 1: sender window's view
  MonitorStatus mainStatus;
  float columnWidth;
  char* startDirectory;
  int messageBoxOpen;
  char* lastOpenedScript;
  char* lastSavedScript;
  CanDeviceList devices;
  // The shared text buffers, kTextBufferSize bytes each, taken from textBlock at start-up
  // (null before and after).
  char* textBlock;
  char* pathBuffer;    // start directory, module path, log file name
  char* formatBuffer;  // formatting values in the windows
  char* titleBuffer;   // window titles, saved directory, script file names
  char* statusBuffer;  // the status line text; empty at start
  // The log file's names (log_file.cpp): kept apart from the text buffers, so that they
  // outlive them and serve the tools, which have none.
  char modulePath[kTextBufferSize];
  char logName[kTextBufferSize];
};

// The one application record; all zero at program load.
extern MonitorApp gMonitorApp;

// Everything of the record back to its state at program load, once its heap parts are freed
// and its ports destroyed (MonitorShutdown).
void MonitorAppReset(MonitorApp* app);
