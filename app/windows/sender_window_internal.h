// sender_window_internal.h - what the sender window's files share: the window state, the view
// and list accessors, and the steps that more than one file runs (recount, row refresh, loop
// bars, selection). GUI thread only.
#pragma once

#include <stdint.h>

#include "app/core/monitor_app.h"
#include "app/send/send_list.h"
#include "app/windows/sender_window.h"
#include "app/windows/window_looks.h"

constexpr int kSwBarsMax = kSwRows + 1;

// One visible loop block of the loop column.
struct SwLoopBar {
  float top, bottom;  // pixels within the column
  int first, last;    // live positions of the block's first and last line
};

struct SwState {
  int anchor = -1, end = -1;
  int scrollOffset = 0;
  int shownRows = 0;
  int totalLines = 0;
  float rowPitch = 0;
  float thumbHeight = 0, thumbPosition = 0, lineShare = 0, trackLength = 0;
  SwLoopBar bars[kSwBarsMax] = {};
  int barCount = 0;
  gwWgt* strips[SW_STRIP_COUNT] = {};
  gwWgt* header = nullptr;
  float hexTextX = 0;  // caption position of a data cell as built
  // The line each row shows since the last refresh, valid while the list's generation is
  // rowGeneration: a cell edit reaches its line without walking the list.
  SendItem* rowItems[kSwRows] = {};
  uint32_t rowGeneration = 0;
  // Pointer steps: the next onDrag of the selection column is the press itself; the scroll
  // bar's grab offset within the thumb.
  bool clickPending = false;
  bool scrollPress = false;
  float scrollGrab = 0;
};

// View 1 when its marker is set, else null.
MonitorView* SwView();
// The view's port when the view is valid, else null.
CanPort* SwPort();
SendList* SwSend();  // the send list of the view's port; null without a view
gwPanel* SwPanel();
gwWgt** SwRow(int row);  // the 16 cells of a row, or null before the build
int SwBitsMode();
void SwStatus(int code, const char* detail, int mode);

// ---- Rows (sender_window_rows.cpp) ----
// Fills the rows from the list from the scroll offset on and hides the rest.
void SwRefreshRows();
// The line a row shows (list lock held by the caller), or null.
SendItem* SwRowItem(SendList* list, int row);
void SwDataCellsMode(int bits);
void SwCellActions(gwWgt** row);  // the callbacks of one row's cells

// ---- List area (sender_window_list.cpp) ----
void SwRecount();
void SwLoopBarsCompute();
void SwScrollCaption();  // after the offset or the line count changed
void SwSelectionClear();
void SwDrawSelection(gwWgt* strip);
void SwDrawLoops(gwWgt* strip);
void SwDrawScroll(gwWgt* strip);
void SwSelectionClick(gwWgt* strip, void* userData);
void SwSelectionDrag(gwWgt* strip, gwPoint* pointer);
int SwScrollPress(gwWgt* strip, void* userData);
void SwScrollDrag(gwWgt* strip, gwPoint* pointer);
