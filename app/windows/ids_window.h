// ids_window.h - the identifiers window ("IDENTIFIERS"): every identifier that view 0's port
// receives, one row each, ordered by kind (11-bit as 3 hex digits, then 29-bit as 8, then the
// FD frames' identifiers, whose length column reads "fdN") then identifier, with its data
// length, count, rate, mean period, jitter, expected period (typed in, from the database, or
// learned), supervision state, message name (with a database loaded) and first eight data
// bytes; the bus load, overruns and the numbers of late and missing identifiers in its status
// line.
//
// The statistics are the receive thread's (app/can/id_stats.h); the window copies them on a
// timer (kIdsRefreshMs) while it is shown, never per frame, and redraws its rows. A byte that
// changed within the last second is drawn in the highlight colour; late or early rows and
// missing rows have colours of their own until they recover. "Notch" masks the bits that have
// changed so far, "Clear" starts the statistics afresh (typed expected periods stay), "Load..."
// and "Save..." read and write the expected periods (app/can/id_expect_file.h), "DBC..." loads
// the database the windows decode with (gMonitorWindows.database).
//
// A click on a row selects it; the detail panel under the rows shows the selected identifier,
// its kind and length, all its data bytes (16 a line, changed ones highlighted) and, when the
// database knows its message, the signals: name, value with unit, label, raw value, a value
// changed within the last second highlighted. Only the shown rows and the panel are decoded, on
// the refresh. A double click on a signal row chooses that signal and adds it to the PLOT
// window (IdsSignalChosen).
//
// The main window's "IDS    Ctrl+I" button shows and hides the window; its own "Hide   Ctrl+I"
// button hides it. GUI thread only.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "app/can/id_stats.h"
#include "app/core/monitor_app.h"
#include "app/dbc/dbc_decoder.h"
#include "app/windows/file_chooser.h"
#include "app/windows/ids_rows.h"
#include "app/windows/scroll_bar.h"
#include "app/windows/status_line.h"
#include "gw/widget.h"

constexpr int kIdsRows = 16;
constexpr int kIdsPanelBytes = kIdFdDataMax;  // the detail panel's data bytes
constexpr int kIdsPanelBytesPerLine = 16;
constexpr int kIdsSignalRows = 7;             // signal rows the panel shows at a time
constexpr uint32_t kIdsRefreshMs = 90;
constexpr uint32_t kIdsHotKey = 0xC0049;  // Ctrl+I

// Cells of a row, left to right.
enum : int {
  IDS_CELL_ID = 0,
  IDS_CELL_DLC,
  IDS_CELL_COUNT,
  IDS_CELL_RATE,
  IDS_CELL_PERIOD,
  IDS_CELL_JITTER,
  IDS_CELL_EXPECT,
  IDS_CELL_STATE,
  IDS_CELL_DATA,  // data bytes 0..7 from here
  kIdsCells = IDS_CELL_DATA + 8,
};

// Cells of a signal row of the detail panel.
enum : int { IDS_SIGNAL_NAME = 0, IDS_SIGNAL_VALUE, IDS_SIGNAL_LABEL, IDS_SIGNAL_RAW, kIdsSignalCells };

// Slots of the panel's widget array.
enum : int {
  IDS_SLOT_PORT = 0,
  IDS_SLOT_NOTCH,
  IDS_SLOT_CLEAR,
  IDS_SLOT_LOAD,
  IDS_SLOT_SAVE,
  IDS_SLOT_DBC,
  IDS_SLOT_HIDE,
  IDS_SLOT_DATA_MODE,
  IDS_SLOT_SCROLL,
  IDS_SLOT_BUS,  // the bus line: controller state, error frames, state changes
  IDS_SLOT_STATUS,
  IDS_SLOT_ROWS,
  IDS_SLOT_MESSAGES = IDS_SLOT_ROWS + kIdsRows * kIdsCells,  // each row's message name
  IDS_SLOT_DETAIL = IDS_SLOT_MESSAGES + kIdsRows,            // the panel: identifier, kind, length
  IDS_SLOT_SIGNAL_LABELS,                                    // the signal columns' labels
  IDS_SLOT_BYTES = IDS_SLOT_SIGNAL_LABELS + kIdsSignalCells,
  IDS_SLOT_SIGNALS = IDS_SLOT_BYTES + kIdsPanelBytes,
  kIdsSlots = IDS_SLOT_SIGNALS + kIdsSignalRows * kIdsSignalCells,
};

// The button of the main window's column and its hot key Ctrl+I: creates the window on the
// first press, then hides and shows it.
// What the window keeps between its messages (MonitorWindows::ids).
struct IdsState {
  gwWindow* window = nullptr;
  gwPanel panel{};
  std::unique_ptr<IdStatsTable> snapshot;
  IdsRowList list;                   // identifiers seen, in order
  const CanIdStats* listedFrom = nullptr;  // the statistics the list follows
  int identifiers = 0;
  int scrollOffset = 0;
  int shownRows = 0;
  uint64_t rowKey[kIdsRows] = {};  // IdsRowKey of each shown row
  // The selected row (IdsRowKey) and the panel's view of it: the bytes at the last refresh and
  // when those from the ninth on last changed (the statistics mark the first eight), the
  // message and the signals shown, each signal's raw value at the last refresh and when it
  // changed (by its place in the message).
  bool selected = false;
  uint64_t selectedKey = 0;
  bool panelFresh = true;  // the next refresh starts the panel's change marks afresh
  uint8_t panelData[kIdsPanelBytes] = {};
  uint64_t panelChangedUs[kIdsPanelBytes] = {};
  uint32_t panelMessage = kDbcNone;
  int signalCount = 0, signalScroll = 0;
  uint32_t panelSignal[kIdsSignalRows] = {};  // signal index of each shown signal row
  uint32_t chosenSignal = kDbcNone;
  std::vector<DbcValue> values;
  std::vector<uint64_t> signalRaw, signalChangedUs;
  std::vector<uint8_t> signalSeen;
  ChooserPathBuffer dbcName = {};  // the name DBC... starts with and returns
  float rowPitch = 0;
  float trackLength = 0, thumbHeight = 0, thumbPosition = 0;
  ScrollBarGrip grip = {};
  float hexTextX = 0;
  bool layoutChanged = true;  // the next refresh draws the whole window
  // A refresh draws only what changed since it was last drawn: the row cells marked stale (by
  // their text or colour word), the scroll bar when its thumb moved, the status line when its
  // text or colour changed, the bus line when its text did.
  bool stale[kIdsSlots] = {};
  uint32_t cellColor[kIdsSlots] = {};  // the colour word each cell was given
  float drawnThumb[2] = {-1, -1};                  // position and height
  char drawnStatus[kTextBufferSize] = {};
  uint32_t drawnStatusColor = 0;
  bool busStale = false;  // the bus line's text changed since it was drawn
  uint64_t statusHeldUntil = 0;
  uint64_t refreshes = 0;
  MonitorStatus status = {STATUS_NONE, nullptr};
};

void IdsWindowToggle(gwWgt* widget, void* userData);
// The window, or null before the first press and after it was destroyed.
gwWindow* IdsWindow();

// Window state, for tests and the benchmark.
struct IdsView {
  int identifiers;   // identifiers listed
  int scrollOffset;  // index of the first one shown
  int shownRows;
  uint64_t refreshes;  // timer refreshes drawn since the window was made
};
IdsView IdsViewState();

// The signal of the detail panel's signal row (0 the top one shown): its message and signal
// indices into the database's messages and signals; false when the row shows none.
bool IdsSelectedSignal(int row, uint32_t* message, uint32_t* signal);
// A signal row was double-clicked: the signal is chosen (its row marked) and plotted in PLOT.
void IdsSignalChosen(uint32_t message, uint32_t signal);
