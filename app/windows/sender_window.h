// sender_window.h - the sender window's panel: the send list of view 1's port shown as 8 rows of
// cells over a scrolled window of the list, its run settings, and the switches that start and
// stop transmissions; with the notification of the send engine (window message 0x503).
//
// The main window creates the window and places this panel in it with view 1's panel instance
// (gMonitorWindows.viewPanels[1]). GUI thread only, apart from SenderEngineNotify, which the send
// thread calls.
#pragma once

#include <stdint.h>

#include "app/send/send_list.h"
#include "gw/widget.h"

struct CanPort;
struct MonitorStatus;

// Slots of the panel's widget array.
enum : int {
  SW_SLOT_PORT = 0,
  SW_SLOT_DEVICE,
  SW_SLOT_SEND,
  SW_SLOT_LOOP,
  SW_SLOT_BACK,
  SW_SLOT_SEND_SELECTED,
  SW_SLOT_BEGIN_DELAY,
  SW_SLOT_POLICY,
  SW_SLOT_ADD,
  SW_SLOT_DELETE,
  SW_SLOT_DATA_MODE,
  SW_SLOT_ROWS,
};
constexpr int kSwRows = 8;
constexpr int kSwRowCells = 16;
// Cells of a row, left to right.
enum : int {
  SW_CELL_LINE = 0,
  SW_CELL_STATE,
  SW_CELL_CYCLES,
  SW_CELL_DELAY,
  SW_CELL_ID8,
  SW_CELL_ID3,
  SW_CELL_RTR,
  SW_CELL_DLEN,
  SW_CELL_DATA,  // data bytes 0..7 from here
};
constexpr int SW_SLOT_STATUS = SW_SLOT_ROWS + kSwRows * kSwRowCells;
constexpr int kSwSlots = SW_SLOT_STATUS + 1;  // 140

extern const gwPanelDesc kSenderPanelDesc;

// The sender window's status record (level -1 until the panel is built).
MonitorStatus* SenderStatus();
// The cell widget of a row (0..7) and cell (SW_CELL_*), or null before the build.
gwWgt* SenderCell(int row, int cell);
// The list-area widgets outside the panel's array.
enum : int { SW_STRIP_SELECTION = 0, SW_STRIP_LOOPS, SW_STRIP_SCROLL, SW_STRIP_COUNT };
gwWgt* SenderStrip(int which);

// Window state, for tests and the widget probe.
struct SenderView {
  int anchor, end;          // selected rows, -1 none
  int scrollOffset;         // live index of the first shown line
  int shownRows;
  int totalLines;
  float rowPitch;
  float thumbHeight, thumbPosition, lineShare, trackLength;
  int loopBars;
};
SenderView SenderViewState();

// The panel's update (full refresh) and the notification handler of message 0x503.
void SenderPanelUpdate(gwWindow* window, gwPanel* panel);
void SenderNotify(int wParam, int lParam);
// Called by the send thread after each run end or restart: hands the notification to the
// window thread with message 0x503 and waits until it has been handled.
void SenderEngineNotify(SendList* list, int listChanged);
// Drops the panel's widget array and the window state (the widgets go with their window).
void SenderPanelRelease();
