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
  IDS_SLOT_STATUS,
  IDS_SLOT_ROWS,
  kIdsSlots = IDS_SLOT_ROWS + kIdsRows * kIdsCells,
};

// The button of the main window's column and its hot key Ctrl+I: creates the window on the
// first press, then hides and shows it.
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
