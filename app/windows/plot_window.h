// plot_window.h - the window "PLOT": up to 16 signals of the loaded databases over time, as
// view 0's port receives them (plot_capture.h keeps their whole history since each was added,
// up to the store's cap).
//
// Time in seconds along X, from the earliest sample the window keeps; each signal with a Y
// scale of its own, from the values shown or, with "Y: DBC", from the database's minimum and
// maximum where it gives a range. The plot follows the newest samples, or holds still while
// "Pause" is down (capture goes on). The wheel zooms the time axis (around the pointer when
// paused, keeping the newest sample at the right edge when following); a drag pans it and
// pauses. A left click sets cursor A, a right click cursor B; the cursor line reads both times
// and dt, each legend entry the signal's value at both (its last sample at or before the
// cursor). Every span is drawn with the least and largest value of each pixel column, so no
// peak is lost at any zoom. "All" shows the whole history (paused), a click on a legend entry
// selects it and "Remove" (or a Ctrl+click on the entry) takes it off, "Clear" empties every
// history, "CSV..." writes the shown span through the file chooser, "Hide   Ctrl+P" hides the
// window. The status line counts the signals and samples and the memory they take.
// GUI thread only.
#pragma once

#include <stdint.h>

#include <memory>

#include "app/core/monitor_app.h"
#include "app/dbc/dbc_database.h"
#include "app/windows/plot_capture.h"
#include "app/windows/status_line.h"
#include "gw/widget.h"

constexpr uint32_t kPlotRefreshMs = 100;
constexpr uint32_t kPlotHotKey = 0xC0050;  // Ctrl+P
constexpr int64_t kPlotSpanDefaultUs = 10000000;

// The signals' colours (0x00BBGGRR, 0..127 a channel), by capture slot: far apart in hue,
// bright on the dark plot.
constexpr uint32_t kPlotSignalColors[kPlotSignalsMax] = {
    0x00207F7F, 0x007F7F20, 0x00207F20, 0x007F407F, 0x0020407F, 0x007F6020, 0x0060607F, 0x00407F60,
    0x00205F7F, 0x007F2060, 0x00607F20, 0x006A6A6A, 0x004A7F7F, 0x007F4A4A, 0x00307F40, 0x007F7F60,
};

// Slots of the panel's widget array.
enum : int {
  PLOT_SLOT_PAUSE = 0,
  PLOT_SLOT_ALL,
  PLOT_SLOT_RANGE,
  PLOT_SLOT_REMOVE,
  PLOT_SLOT_CLEAR,
  PLOT_SLOT_CSV,
  PLOT_SLOT_HIDE,
  PLOT_SLOT_AREA,     // the plot itself
  PLOT_SLOT_CURSORS,  // the cursors' line
  PLOT_SLOT_STATUS,
  PLOT_SLOT_LEGEND,  // kPlotSignalsMax entries from here
  kPlotSlots = PLOT_SLOT_LEGEND + kPlotSignalsMax,
};

// What the window keeps between its messages (MonitorWindows::plot).
struct PlotState {
  gwWindow* window = nullptr;
  gwPanel panel{};
  std::unique_ptr<PlotCapture> capture;  // made with the window, freed after its consumer left
  int64_t spanUs = kPlotSpanDefaultUs;   // the time axis' width
  int64_t endUs = 0;                     // its right edge while paused
  int64_t cursorUs[2] = {INT64_MIN, INT64_MIN};  // A and B; INT64_MIN: not set
  int selected = -1;                             // the legend entry selected, by position
  // A press on the plot: where it began, the right edge then, whether it became a drag.
  int pressX = 0;
  int64_t pressEndUs = 0;
  bool pressStarted = false, pressRight = false, dragged = false;
  std::unique_ptr<PlotColumn[]> columns;  // room for the plot's width
  int columnRoom = 0;
  uint64_t drawnSamples = 0;  // all signals' sample counts at the last draw
  bool layoutChanged = true;  // the next refresh draws the whole window
  uint64_t refreshes = 0, plotDraws = 0;
  uint64_t statusHeldUntil = 0;
  char drawnStatus[kTextBufferSize] = {};  // the status line as last drawn
  uint32_t drawnStatusColor = 0;
  MonitorStatus status = {STATUS_NONE, nullptr};
};

// Adds the signal (indexes into db->messages and db->signals) to the window, which is made or
// shown when it is not; a signal plotted already is not added again, a 17th is refused in the
// status line.
void PlotWindowAddSignal(std::shared_ptr<const DbcDatabase> db, uint32_t message, uint32_t signal);
// Shows and hides the window (made on the first call).
void PlotWindowToggle(gwWgt* widget, void* userData);
// The window, or null before it was made and after it was destroyed.
gwWindow* PlotWindow();

// Window state, for tests and the benchmark.
struct PlotView {
  int signals;
  bool paused;
  int64_t t0Us, t1Us;  // the span shown (0, 0 before any sample)
  uint64_t samples;    // all signals' samples
  uint64_t refreshes;  // timer refreshes since the window was made
  uint64_t plotDraws;  // times the plot was drawn
};
PlotView PlotViewState();
// The span the plot shows now, as its next draw takes it.
void PlotViewSpan(int64_t* t0Us, int64_t* t1Us);
// Draws the plot now (as a refresh does when samples came), for the benchmark.
void PlotWindowRedraw();
// The CSV of the shown span to path; false with the reason in the status line.
bool PlotWindowExportCsv(const char* path);
