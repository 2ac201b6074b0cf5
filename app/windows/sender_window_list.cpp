// sender_window_list.cpp - the list area of the sender window beside the rows: the recount
// with the scroll bar's arithmetic, the loop column's bars, the selection column (click and
// drag) and the scroll bar (thumb drag).
//
//   Recount and loop bars
//   Drawing       selection box, loop bars, track and thumb
//   Selection     click, drag, colours of selected rows
//   Scroll bar    press, thumb drag
#include <math.h>
#include <stdio.h>

#include <mutex>

#include "app/can/port.h"
#include "app/windows/scroll_bar.h"
#include "app/windows/monitor_windows.h"
#include "app/windows/sender_window_internal.h"
#include "gw/draw_vertex.h"
#include "gw/redraw.h"
#include "gw/render.h"
#include "gw/value_field.h"

namespace {

constexpr int kRowsShownMax = kSwRows;
constexpr float kThumbMin = 10;
constexpr float kBarInset = 5;         // loop bars keep this far from their rows' edges
constexpr float kScrollThreshold = 0.7f;  // of a line's share: less only moves the thumb
constexpr int kBackgroundSpanMax = 7;  // a wider selection box covers the whole column
constexpr float kSelectionBoxGap = 4;
const float kSelectionBoxRgb[3] = {0.398f, 0.398f, 0.577f};

using ListGuard = std::lock_guard<std::recursive_mutex>;

bool Live(const SendItem* item) { return item->state.load() < SEND_ITEM_REMOVED; }

}  // namespace

// ==== Recount and loop bars =================================================================

void SwRecount() {
  CanPort* port = SwPort();
  int total = 0;
  if (port) {
    ListGuard hold(SwSend()->lock);
    total = SwSend()->liveCount;
  }
  gMonitorWindows.sender.totalLines = total;
  if (total <= kRowsShownMax) {
    gMonitorWindows.sender.shownRows = total;
    gMonitorWindows.sender.scrollOffset = 0;
    gMonitorWindows.sender.thumbHeight = gMonitorWindows.sender.thumbPosition = 0;
  } else {
    gMonitorWindows.sender.shownRows = kRowsShownMax;
    gMonitorWindows.sender.thumbHeight = gMonitorWindows.sender.trackLength * kRowsShownMax / total;
    if (gMonitorWindows.sender.thumbHeight < kThumbMin) gMonitorWindows.sender.thumbHeight = kThumbMin;
    gMonitorWindows.sender.lineShare = gMonitorWindows.sender.trackLength / total;
    // Lines removed below the shown ones: the last rows stay filled.
    const bool pastEnd = gMonitorWindows.sender.scrollOffset > total - kRowsShownMax;
    if (pastEnd || gMonitorWindows.sender.thumbPosition + gMonitorWindows.sender.thumbHeight >= gMonitorWindows.sender.trackLength) {
      gMonitorWindows.sender.scrollOffset = total - kRowsShownMax;
      gMonitorWindows.sender.thumbPosition = gMonitorWindows.sender.trackLength - gMonitorWindows.sender.thumbHeight;
    }
  }
  SwLoopBarsCompute();
  SwScrollCaption();
}

void SwScrollCaption() {
  // Not drawn: the scroll state as the widget-tree probe reads it.
  gwWgt* bar = gMonitorWindows.sender.strips[SW_STRIP_SCROLL];
  if (!bar) return;
  char text[64];
  snprintf(text, sizeof text, "lines %d-%d of %d, thumb %.0f", gMonitorWindows.sender.shownRows ? gMonitorWindows.sender.scrollOffset + 1 : 0,
           gMonitorWindows.sender.scrollOffset + gMonitorWindows.sender.shownRows, gMonitorWindows.sender.totalLines, gMonitorWindows.sender.thumbHeight);
  gwWgtSetText(bar, text);
}

void SwLoopBarsCompute() {
  gMonitorWindows.sender.barCount = 0;
  CanPort* port = SwPort();
  gwWgt* column = gMonitorWindows.sender.strips[SW_STRIP_LOOPS];
  if (!port || !column) return;
  const float height = column->height, pitch = gMonitorWindows.sender.rowPitch;
  const int offset = gMonitorWindows.sender.scrollOffset;
  SendList* list = SwSend();
  ListGuard hold(list->lock);
  int position = 0;
  for (SendItem* it = list->head; it && gMonitorWindows.sender.barCount < kSwBarsMax; it = it->next) {
    if (!Live(it) || ++position <= offset) continue;
    SendItem* start = it->loopStart.load();
    if (!start || it->loopCount.load() == 0) continue;
    if (!Live(start)) start = SendListNextLive(start->next, it);
    // The block's first line: its live position counted back from this line.
    int first = position;
    for (SendItem* back = it; back && back != start; back = back->prev)
      if (Live(back)) --first;
    if (!start || first <= 0) continue;
    const float top = (first - offset - 1) * pitch;
    if (top >= height) continue;
    SwLoopBar& bar = gMonitorWindows.sender.bars[gMonitorWindows.sender.barCount];
    bar.first = first;
    bar.last = position;
    bar.top = top < 0 ? 0 : top + kBarInset;
    const float bottom = (position - offset) * pitch;
    if (bottom >= height) {
      bar.bottom = position > offset + gMonitorWindows.sender.shownRows ? height : height - kBarInset;
      ++gMonitorWindows.sender.barCount;
      break;
    }
    bar.bottom = bottom - kBarInset;
    ++gMonitorWindows.sender.barCount;
  }
}

// ==== Drawing ===============================================================================

void SwDrawSelection(gwWgt* s) {
  if (s->window->picking) return gwWgtDrawPick(s);
  const int lo = gMonitorWindows.sender.anchor < gMonitorWindows.sender.end ? gMonitorWindows.sender.anchor : gMonitorWindows.sender.end;
  const int hi = gMonitorWindows.sender.anchor < gMonitorWindows.sender.end ? gMonitorWindows.sender.end : gMonitorWindows.sender.anchor;
  if (gMonitorWindows.sender.anchor < 0 || hi - lo + 1 <= kBackgroundSpanMax) gwWgtDrawPanelHot(s);
  if (gMonitorWindows.sender.anchor < 0) return;
  float bottom = (hi + 1) * gMonitorWindows.sender.rowPitch - kSelectionBoxGap;
  if (bottom > s->height) bottom = s->height;
  gwDrawColorFloats(kSelectionBoxRgb[0], kSelectionBoxRgb[1], kSelectionBoxRgb[2]);
  gwDrawRect(s->x, s->y + lo * gMonitorWindows.sender.rowPitch, s->x + s->width, s->y + bottom);
}

void SwDrawLoops(gwWgt* s) {
  if (s->window->picking) return gwWgtDrawPick(s);
  gwSetColor(s->window, s->color);
  for (int i = 0; i < gMonitorWindows.sender.barCount; ++i)
    gwDrawRect(s->x, s->y + gMonitorWindows.sender.bars[i].top, s->x + s->width, s->y + gMonitorWindows.sender.bars[i].bottom);
}

void SwDrawScroll(gwWgt* s) { ScrollBarDraw(s, gMonitorWindows.sender.thumbPosition, gMonitorWindows.sender.thumbHeight); }

// ==== Selection =============================================================================

namespace {

void RowColor(int row, uint32_t color) {
  gwWgt** cells = SwRow(row);
  if (!cells) return;
  for (int c = 0; c < kSwRowCells; ++c)
    if (c != SW_CELL_STATE) gwWgtSetColor(cells[c], color);
}

bool InRange(int row, int a, int b) { return (row >= a && row <= b) || (row >= b && row <= a); }

// The shown row under a pointer y, or -1 when no row shows a line.
int RowAt(const gwWgt* strip, int pointerY) {
  if (gMonitorWindows.sender.shownRows <= 0 || gMonitorWindows.sender.rowPitch <= 0) return -1;
  float y = pointerY - strip->y;
  if (y < 0) y = 0;
  if (y > strip->height) y = strip->height;
  int row = static_cast<int>(y / gMonitorWindows.sender.rowPitch);
  return row < gMonitorWindows.sender.shownRows ? row : gMonitorWindows.sender.shownRows - 1;
}

void Click(gwWgt* strip, int row) {
  if (row < 0) return;
  if (gMonitorWindows.sender.anchor == row && gMonitorWindows.sender.end == row) {
    SwSelectionClear();
  } else {
    SwSelectionClear();
    gMonitorWindows.sender.anchor = gMonitorWindows.sender.end = row;
    RowColor(row, kSelectedColor);
  }
  gwWindowDrawNow(strip->window);  // pointer drags are not followed by a flush
}

}  // namespace

void SwSelectionClear() {
  if (gMonitorWindows.sender.anchor >= 0)
    for (int r = 0; r < kSwRows; ++r)
      if (InRange(r, gMonitorWindows.sender.anchor, gMonitorWindows.sender.end)) RowColor(r, kFieldColor);
  gMonitorWindows.sender.anchor = gMonitorWindows.sender.end = -1;
}

// The press runs the action first and the drag routine next, with the pointer: the click is
// done there.
void SwSelectionClick(gwWgt*, void*) { gMonitorWindows.sender.clickPending = true; }

void SwSelectionDrag(gwWgt* strip, gwPoint* pointer) {
  const int row = RowAt(strip, pointer->y);
  if (gMonitorWindows.sender.clickPending) {
    gMonitorWindows.sender.clickPending = false;
    return Click(strip, row);
  }
  if (gMonitorWindows.sender.anchor < 0 || row < 0 || row == gMonitorWindows.sender.end) return;
  for (int r = 0; r < kSwRows; ++r) {
    const bool was = InRange(r, gMonitorWindows.sender.anchor, gMonitorWindows.sender.end), now = InRange(r, gMonitorWindows.sender.anchor, row);
    if (was != now) RowColor(r, now ? kSelectedColor : kFieldColor);
  }
  gMonitorWindows.sender.end = row;
  gwWindowDrawNow(strip->window);  // pointer drags are not followed by a flush
}

// ==== Scroll bar ============================================================================

int SwScrollPress(gwWgt*, void*) {
  gMonitorWindows.sender.scrollPress = true;
  return 1;
}

void SwScrollDrag(gwWgt* strip, gwPoint* pointer) {
  if (gMonitorWindows.sender.totalLines <= kRowsShownMax || gMonitorWindows.sender.lineShare <= 0) return;
  const float y = pointer->y - strip->y - kScrollTrackInset;
  if (gMonitorWindows.sender.scrollPress) {
    gMonitorWindows.sender.scrollPress = false;
    // Grabbed on the thumb: it keeps its place under the pointer; elsewhere it centres there.
    const bool onThumb = y >= gMonitorWindows.sender.thumbPosition && y <= gMonitorWindows.sender.thumbPosition + gMonitorWindows.sender.thumbHeight;
    gMonitorWindows.sender.scrollGrab = onThumb ? y - gMonitorWindows.sender.thumbPosition : gMonitorWindows.sender.thumbHeight / 2;
  }
  const float room = gMonitorWindows.sender.trackLength - gMonitorWindows.sender.thumbHeight;
  float position = y - gMonitorWindows.sender.scrollGrab;
  position = position < 0 ? 0 : (position > room ? room : position);
  if (position == gMonitorWindows.sender.thumbPosition) return;
  gMonitorWindows.sender.thumbPosition = position;
  const int last = gMonitorWindows.sender.totalLines - kRowsShownMax;
  int offset = gMonitorWindows.sender.scrollOffset;
  if (position >= room) {
    offset = last;
  } else {
    const float movement = position - gMonitorWindows.sender.scrollOffset * gMonitorWindows.sender.lineShare;
    if (fabsf(movement) >= kScrollThreshold * gMonitorWindows.sender.lineShare) {
      offset += static_cast<int>(lroundf(movement / gMonitorWindows.sender.lineShare));
      offset = offset < 0 ? 0 : (offset > last ? last : offset);
    }
  }
  if (offset != gMonitorWindows.sender.scrollOffset) {
    gMonitorWindows.sender.scrollOffset = offset;
    SwRefreshRows();
    SwLoopBarsCompute();
    SwScrollCaption();
  }
  gwWindowDrawNow(strip->window);  // pointer drags are not followed by a flush
}
