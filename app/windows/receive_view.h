// receive_view.h - the receive view: the panel of view 0 in the main window, which shows the
// last 16 classic 11-bit frames of the view's port as 16 rows of value fields, with the port
// field, the device text, the "Receive" switch and the data-mode switch ([HEX] / [BITS]). The
// frames of other kinds are counted beside the switch, never shown in the rows.
//
// A receive thread notifies the main window at most every few milliseconds (message 0x501);
// the refresh hook then redraws only the row fields and swaps once. GUI thread only.
#pragma once

#include "gw/widget.h"

struct CanPort;

// Slots of the panel's widget array.
enum : int {
  RV_SLOT_PORT = 0,
  RV_SLOT_DEVICE = 1,
  RV_SLOT_RECEIVE = 2,
  RV_SLOT_DATA_MODE = 3,
  RV_SLOT_ROWS = 4,
};
constexpr int kRvRows = 16;
constexpr int kRvRowFields = 14;  // number, time, ID8, ID3, rtr, L, 8 data bytes
constexpr int kRvRowDataFirst = 6;
// The text that counts the frames the rows cannot show (29-bit, FD, error frames).
constexpr int RV_SLOT_OTHERS = RV_SLOT_ROWS + kRvRows * kRvRowFields;
constexpr int kRvSlots = RV_SLOT_OTHERS + 1;  // 229

extern const gwPanelDesc kReceiveViewDesc;

// Writes the port's 16 ring entries (oldest first) into the rows (the panel's widget array
// from RV_SLOT_ROWS on), in hex or bits as the data-mode switch says, and the count of the
// frames of other kinds into the text after them.
void ReceiveViewFill(gwWgt** rows, CanPort* port);
// The refresh hook of message 0x501.
void ReceiveViewRefresh();
// The panel's update: port number, device text and rows of view 0.
void ReceiveViewUpdate(gwWindow* window, gwPanel* panel);
// Turns the "Receive" switch off when view 0's port no longer receives (a change stopped it:
// REINIT, another port, new settings), with a log line and the reason after the status line's
// text.
void ReceiveSwitchSync(const char* reason);
// Drops the panel's widget array (the widgets go with their window).
void ReceiveViewRelease();
