// ids_window.h - the identifiers window ("IDENTIFIERS"): every 11-bit identifier that view 0's
// port receives, one row each in identifier order, with its data length, count, rate, mean
// period, jitter, expected period (typed in, or learned), supervision state and latest data
// bytes; the bus load, overruns and the numbers of late and missing identifiers in its status
// line.
//
// The statistics are the receive thread's (app/can/id_stats.h); the window copies them on a
// timer (kIdsRefreshMs) while it is shown, never per frame, and redraws its rows. A byte that
// changed within the last second is drawn in the highlight colour; late or early rows and
// missing rows have colours of their own until they recover. "Notch" masks the bits that have
// changed so far, "Clear" starts the statistics afresh (typed expected periods stay), "Load..."
// and "Save..." read and write the expected periods (app/can/id_expect_file.h).
//
// The main window's "IDS    Ctrl+I" button shows and hides the window; its own "Hide   Ctrl+I"
// button hides it. GUI thread only.
#pragma once

#include <stdint.h>

#include <memory>

#include "app/can/id_stats.h"
#include "app/core/monitor_app.h"
#include "app/windows/scroll_bar.h"
#include "app/windows/status_line.h"
#include "gw/widget.h"

constexpr int kIdsRows = 24;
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

// Slots of the panel's widget array.
enum : int {
  IDS_SLOT_PORT = 0,
  IDS_SLOT_NOTCH,
  IDS_SLOT_CLEAR,
  IDS_SLOT_LOAD,
  IDS_SLOT_SAVE,
  IDS_SLOT_HIDE,
  IDS_SLOT_DATA_MODE,
  IDS_SLOT_SCROLL,
  IDS_SLOT_BUS,  // the bus line: controller state, error frames, state changes
  IDS_SLOT_STATUS,
  IDS_SLOT_ROWS,
  kIdsSlots = IDS_SLOT_ROWS + kIdsRows * kIdsCells,
};

// The button of the main window's column and its hot key Ctrl+I: creates the window on the
// first press, then hides and shows it.
// What the window keeps between its messages (MonitorWindows::ids).
struct IdsState {
  gwWindow* window = nullptr;
  gwPanel panel{};
  std::unique_ptr<IdStatsTable> snapshot;
  uint16_t ids[kIdCount] = {};  // identifiers seen, in order
  int identifiers = 0;
  int scrollOffset = 0;
  int shownRows = 0;
  int rowId[kIdsRows] = {};  // identifier of each shown row
  float rowPitch = 0;
  float trackLength = 0, thumbHeight = 0, thumbPosition = 0;
  ScrollBarGrip grip = {};
  float hexTextX = 0;
  bool layoutChanged = true;  // the next refresh draws the whole window
  // A refresh draws only what changed since it was last drawn: the row cells marked stale (by
  // their text or colour word), the scroll bar when its thumb moved, the status line when its
  // text or colour changed, the bus line when its text did.
  bool stale[kIdsRows * kIdsCells] = {};
  uint32_t cellColor[kIdsRows * kIdsCells] = {};  // the colour word each row cell was given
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
