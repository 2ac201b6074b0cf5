// sender_window_rows.cpp - the 8 rows of the sender window: filling them from the send list,
// the data display mode, and the edits of their cells.
//
//   Rows         the line a row shows, refresh
//   Cell edits   state, Cycles, Delay, ID8, ID3, rtr, L, data bytes
#include <stdio.h>

#include <mutex>

#include "Common/clib/time_text.h"
#include "app/can/port.h"
#include "app/windows/data_cells.h"
#include "app/windows/monitor_windows.h"
#include "app/windows/sender_window_internal.h"
#include "app/windows/status_line.h"
#include "gw/redraw.h"
#include "gw/value_field.h"

namespace {

using ListGuard = std::lock_guard<std::recursive_mutex>;

// The format must take exactly one unsigned argument; a text longer than 15 characters would be
// cut by snprintf, which a 32-bit value in decimal (10 digits at most) never reaches.
void SetUnsigned(gwWgt* cell, const char* format, unsigned value) {
  char text[16];
  snprintf(text, sizeof text, format, value);
  gwWgtSetText(cell, text);
}

// A cell that an edit of another cell rewrites: the edit draws only its own cell, so this one
// is queued for drawing.
void ShowRewritten(gwWgt* cell, const char* format, unsigned value) {
  SetUnsigned(cell, format, value);
  gwWgtInvalidate(cell, GW_OP_REFRESH);
}

void SetTime(gwWgt* cell, uint32_t ms) {
  char text[kTimeTextSize];
  gwWgtSetText(cell, TimeTextFormat(ms, text, sizeof text));
}

// The fields of a line's frame that a cell shows and edits with a limit: the identifier as its
// bits 10..3 (ID8) and 2..0 (ID3), the RTR bit, the data length.
struct ByteCell {
  int cell;
  int (*read)(gwWgt* widget, uint32_t* value);
  uint32_t limit;
  uint32_t (*get)(const SendItem* item);
  void (*set)(SendItem* item, uint32_t value);
  const char* failure;
  const char* format;
};

int ReadHex(gwWgt* widget, uint32_t* value) { return gwTextToHex(widget, value); }
// Plain mode: the leading number only ("2*3" is 2).
int ReadPlain(gwWgt* widget, uint32_t* value) { return gwTextToUInt(widget, value, 0); }

uint32_t GetId8(const SendItem* item) { return item->frame.id >> 3; }
void SetId8(SendItem* item, uint32_t value) { item->frame.id = (value << 3) | (item->frame.id & 7); }
uint32_t GetId3(const SendItem* item) { return item->frame.id & 7; }
void SetId3(SendItem* item, uint32_t value) { item->frame.id = (item->frame.id & ~7u) | value; }
uint32_t GetRtr(const SendItem* item) { return SendItemRemote(item) ? 1 : 0; }
void SetRtr(SendItem* item, uint32_t value) { item->frame.flags = value ? ADS841_FRAME_REMOTE : 0; }
uint32_t GetDlen(const SendItem* item) { return item->frame.len; }
void SetDlen(SendItem* item, uint32_t value) { item->frame.len = static_cast<uint8_t>(value); }

const ByteCell kByteCells[] = {
    {SW_CELL_ID8, ReadHex, 255, GetId8, SetId8, "bad id8", "%.2X"},
    {SW_CELL_ID3, ReadHex, 7, GetId3, SetId3, "bad id8", "%.1X"},
    {SW_CELL_RTR, ReadPlain, 1, GetRtr, SetRtr, "bad rtr bit", "%u"},
    {SW_CELL_DLEN, ReadPlain, kSendDataMax, GetDlen, SetDlen, "bad data len", "%u"},
};

// loopCount holds the passes after the first, so an active line shows one more: a stored 4 reads
// 5, and a stored 0 reads 1. A line that is not active shows the stored number itself, so a stored
// 0 reads 0.
uint32_t CyclesShown(const SendItem* item) {
  const uint32_t count = item->loopCount.load();
  return item->state.load() == SEND_ITEM_ACTIVE ? count + 1 : count;
}

// Queues its own drawing because the switch may change through an edit of another cell, as when
// Reactivate runs from the Delay cell.
void ShowState(gwWgt* stateSwitch, int active) {
  stateSwitch->pressed = active;
  gwWgtSetText(stateSwitch, active ? "E" : "D");
  gwWgtInvalidate(stateSwitch, GW_OP_REFRESH);
}

void ShowRow(gwWgt** row, SendItem* item, int number, int bits) {
  SetUnsigned(row[SW_CELL_LINE], "%u", static_cast<unsigned>(number));
  const int active = item->state.load() == SEND_ITEM_ACTIVE;
  row[SW_CELL_STATE]->pressed = active;
  gwWgtSetText(row[SW_CELL_STATE], active ? "E" : "D");
  SetUnsigned(row[SW_CELL_CYCLES], "%u", CyclesShown(item));
  SetTime(row[SW_CELL_DELAY], item->delayMs.load());
  for (const ByteCell& b : kByteCells) SetUnsigned(row[b.cell], b.format, b.get(item));
  for (int b = 0; b < kSendDataMax; ++b) DataCellShow(row[SW_CELL_DATA + b], item->frame.data[b], bits);
}

void HideRow(gwWgt** row, int hidden) {
  for (int c = 0; c < kSwRowCells; ++c) row[c]->hidden = hidden;
}

// Active and inactive lines both count as live. A removed line can still be linked in the list, so
// each walk has to step over it.
bool LiveItem(const SendItem* item) { return item->state.load() < SEND_ITEM_REMOVED; }

}  // namespace

// ==== Rows ==================================================================================

SendItem* SwRowItem(SendList* list, int row) {
  if (row < 0 || row >= kSwRows) return nullptr;
  // The generation is compared before the cached pointer is touched, since a line freed after the
  // refresh would leave that pointer dangling. If the cached line has since been removed the
  // result is null, not the next line, so an edit cannot land on a line the row does not show.
  if (list->generation == gMonitorWindows.sender.rowGeneration && gMonitorWindows.sender.rowItems[row])
    return LiveItem(gMonitorWindows.sender.rowItems[row]) ? gMonitorWindows.sender.rowItems[row] : nullptr;
  // Lines were freed since the rows were filled: find the line at the row's live index.
  int skip = gMonitorWindows.sender.scrollOffset + row;
  // The walk counts live lines only. With scroll offset 3 and row 2, skip starts at 5, five live
  // lines are passed and the sixth is returned.
  for (SendItem* it = list->head; it; it = it->next) {
    if (!LiveItem(it)) continue;
    if (skip-- == 0) return it;
  }
  return nullptr;
}

void SwRefreshRows() {
  gwPanel* p = SwPanel();
  CanPort* port = SwPort();
  if (!p->widgets) return;
  const int bits = SwBitsMode();
  int filled = 0;
  if (port) {
    SendList* list = SwSend();
    ListGuard hold(list->lock);
    gMonitorWindows.sender.rowGeneration = list->generation;
    int skip = gMonitorWindows.sender.scrollOffset;
    for (SendItem* it = list->head; it && filled < kSwRows; it = it->next) {
      if (!LiveItem(it) || skip-- > 0) continue;
      gwWgt** row = SwRow(filled);
      HideRow(row, 0);
      ShowRow(row, it, gMonitorWindows.sender.scrollOffset + filled + 1, bits);
      gMonitorWindows.sender.rowItems[filled++] = it;
    }
  }
  gMonitorWindows.sender.shownRows = filled;
  for (int r = filled; r < kSwRows; ++r) {
    HideRow(SwRow(r), 1);
    gMonitorWindows.sender.rowItems[r] = nullptr;
  }
  gwWindowQueueFullRedraw(p->widgets[SW_SLOT_ROWS]->window);
}

// Needs the rows to be built, because the result of SwRow is indexed directly.
void SwDataCellsMode(int bits) {
  for (int r = 0; r < kSwRows; ++r)
    for (int b = 0; b < kSendDataMax; ++b) DataCellSetMode(SwRow(r)[SW_CELL_DATA + b], bits, gMonitorWindows.sender.hexTextX);
}

// ==== Cell edits ============================================================================

namespace {

// Where an edited cell sits.
struct CellAt {
  int row, cell;
};

// The callbacks get the view as user data, not the row, so the cell is found by comparing widget
// pointers. A widget outside the rows gives row -1, which EditCell turns into no edit.
CellAt Locate(const gwWgt* widget) {
  for (int r = 0; r < kSwRows; ++r) {
    gwWgt** row = SwRow(r);
    for (int c = 0; row && c < kSwRowCells; ++c)
      if (row[c] == widget) return CellAt{r, c};
  }
  return CellAt{-1, -1};
}

// A line in state 1 takes part in runs again.
void Reactivate(SendItem* item, gwWgt** row) {
  // The exchange succeeds only from the inactive state, so a line removed in the meantime is not
  // brought back and an already active one is not redrawn.
  int32_t inactive = SEND_ITEM_INACTIVE;
  if (item->state.compare_exchange_strong(inactive, SEND_ITEM_ACTIVE)) ShowState(row[SW_CELL_STATE], 1);
}

// The edit of one cell: its row's line under the list lock (none: the edit does nothing).
template <typename Edit>
void EditCell(gwWgt* widget, Edit edit) {
  const CellAt at = Locate(widget);
  CanPort* port = SwPort();
  if (at.row < 0 || !port) return;
  SendList* list = SwSend();
  ListGuard hold(list->lock);
  SendItem* item = SwRowItem(list, at.row);
  if (item) edit(item, SwRow(at.row), at.cell);
}

void OnState(gwWgt* widget, void*) {
  EditCell(widget, [widget](SendItem* item, gwWgt** row, int) {
    const int active = widget->pressed ? 1 : 0;
    item->state.exchange(active ? SEND_ITEM_ACTIVE : SEND_ITEM_INACTIVE);
    ShowState(widget, active);
    // With no repeats stored the Cycles cell changes along with the switch, 1 when active and 0
    // when inactive.
    if (item->loopCount.load() == 0) ShowRewritten(row[SW_CELL_CYCLES], "%u", CyclesShown(item));
  });
}

void OnCycles(gwWgt* widget, void*) {
  EditCell(widget, [widget](SendItem* item, gwWgt** row, int) {
    uint32_t n = 0;
    const uint32_t before = item->loopCount.load();
    if (!gwTextToUInt(widget, &n, 1)) {
      SwStatus(STATUS_BAD_VALUE, "bad format", STATUS_NOW);
    } else if (n > 0) {
      // The typed number includes the first pass: 5 stores 4 repeats and, with the line active,
      // shows as 5 again. The remaining count restarts from the same value.
      item->loopCount.exchange(n - 1);
      item->loopRemaining.exchange(n - 1);
      // A line that gets repeats without belonging to a block becomes a block of its own; an
      // existing start is kept. Typing 1 stores 0 repeats and sets no start.
      if (n - 1 > 0 && !item->loopStart.load()) item->loopStart.store(item);
      Reactivate(item, row);
    } else {
      // Zero cycles also switches the line off; left active, it would show 1.
      item->loopCount.exchange(0);
      item->loopRemaining.exchange(0);
      int32_t active = SEND_ITEM_ACTIVE;
      if (item->state.compare_exchange_strong(active, SEND_ITEM_INACTIVE)) ShowState(row[SW_CELL_STATE], 0);
    }
    // A bar exists only for a nonzero count, so the bars change just when the count crosses zero.
    // Going from 4 to 2 leaves them as they are.
    if ((before == 0) != (item->loopCount.load() == 0)) {
      SwLoopBarsCompute();
      gwWindowQueueFullRedraw(widget->window);
    }
    // Runs after a bad entry too, which puts the stored value back in place of the typed text.
    SetUnsigned(widget, "%u", CyclesShown(item));
  });
}

void OnDelay(gwWgt* widget, void*) {
  EditCell(widget, [widget](SendItem* item, gwWgt** row, int) {
    uint32_t ms = 0;
    if (gwTextToTime(widget, &ms)) {
      item->delayMs.exchange(ms);
      Reactivate(item, row);
    } else {
      SwStatus(STATUS_BAD_VALUE, "bad time format", STATUS_NOW);
    }
    SetTime(widget, item->delayMs.load());
  });
}

void OnByteCell(gwWgt* widget, void*) {
  EditCell(widget, [widget](SendItem* item, gwWgt** row, int cell) {
    for (const ByteCell& b : kByteCells) {
      if (b.cell != cell) continue;
      uint32_t value = 0;
      if (b.read(widget, &value)) {
        b.set(item, value > b.limit ? b.limit : value);
        Reactivate(item, row);
      } else {
        SwStatus(STATUS_BAD_VALUE, b.failure, STATUS_NOW);
      }
      SetUnsigned(widget, b.format, b.get(item));
    }
  });
}

// In bits mode a text of binary digits longer than a hexadecimal byte is read as the bits it
// shows; anything else is hexadecimal in both modes.
int ReadDataByte(gwWgt* widget, uint32_t* value) {
  // An empty text passes the digit test with a count of 0 and goes to the hexadecimal reader. In
  // bits mode 1010 is long enough to be read as binary, giving 10, while a short 10 is read as
  // hexadecimal, giving 16.
  const char* text = widget->text;
  int digits = 0;
  bool binary = text != nullptr;
  for (const char* c = text; binary && *c; ++c, ++digits) binary = *c == '0' || *c == '1';
  if (SwBitsMode() && binary && digits > kDataCellHexLength) return gwTextToBin(widget, value);
  return gwTextToHex(widget, value);
}

void OnDataByte(gwWgt* widget, void*) {
  EditCell(widget, [widget](SendItem* item, gwWgt** row, int cell) {
    const int column = cell - SW_CELL_DATA;
    uint32_t value = 0;
    if (ReadDataByte(widget, &value)) {
      item->frame.data[column] = static_cast<uint8_t>(value > 255 ? 255 : value);
      if (value != 0) {
        const int length = SendItemDataLength(item);
        if (length > item->frame.len) {
          item->frame.len = static_cast<uint8_t>(length);
          ShowRewritten(row[SW_CELL_DLEN], "%u", item->frame.len);
        }
      }
      Reactivate(item, row);
    } else {
      SwStatus(STATUS_BAD_VALUE, "bad data value", STATUS_NOW);
    }
    DataCellShow(widget, item->frame.data[column], SwBitsMode());
  });
}

}  // namespace

void SwCellActions(gwWgt** row) {
  MonitorView* view = &gMonitorApp.views[1];
  if (row[SW_CELL_STATE]) gwWgtSetAction(row[SW_CELL_STATE], OnState, view);
  // Indexed by cell number, so its order must follow the cell constants. The leading nulls stand
  // for the cells before Cycles, which the loop does not visit; the data cells all share
  // OnDataByte.
  const gwWgtActionFn changes[SW_CELL_DATA] = {nullptr, nullptr, OnCycles, OnDelay,
                                               OnByteCell, OnByteCell, OnByteCell, OnByteCell};
  for (int c = SW_CELL_CYCLES; c < kSwRowCells; ++c)
    if (row[c]) gwWgtSetChange(row[c], c < SW_CELL_DATA ? changes[c] : OnDataByte, view);
}
