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
    ListGuard hold(port->send.lock);
    total = port->send.liveCount;
  }
  gSw.totalLines = total;
  if (total <= kRowsShownMax) {
    gSw.shownRows = total;
    gSw.scrollOffset = 0;
    gSw.thumbHeight = gSw.thumbPosition = 0;
  } else {
    gSw.shownRows = kRowsShownMax;
    gSw.thumbHeight = gSw.trackLength * kRowsShownMax / total;
    if (gSw.thumbHeight < kThumbMin) gSw.thumbHeight = kThumbMin;
    gSw.lineShare = gSw.trackLength / total;
    // Lines removed below the shown ones: the last rows stay filled.
    const bool pastEnd = gSw.scrollOffset > total - kRowsShownMax;
    if (pastEnd || gSw.thumbPosition + gSw.thumbHeight >= gSw.trackLength) {
      gSw.scrollOffset = total - kRowsShownMax;
      gSw.thumbPosition = gSw.trackLength - gSw.thumbHeight;
    }
  }
  SwLoopBarsCompute();
  SwScrollCaption();
}

void SwScrollCaption() {
  // Not drawn: the scroll state as the widget-tree probe reads it.
  gwWgt* bar = gSw.strips[SW_STRIP_SCROLL];
  if (!bar) return;
  char text[64];
  snprintf(text, sizeof text, "lines %d-%d of %d, thumb %.0f", gSw.shownRows ? gSw.scrollOffset + 1 : 0,
           gSw.scrollOffset + gSw.shownRows, gSw.totalLines, gSw.thumbHeight);
  gwWgtSetText(bar, text);
}

void SwLoopBarsCompute() {
  gSw.barCount = 0;
  CanPort* port = SwPort();
  gwWgt* column = gSw.strips[SW_STRIP_LOOPS];
  if (!port || !column) return;
  const float height = column->height, pitch = gSw.rowPitch;
  const int offset = gSw.scrollOffset;
  SendList* list = &port->send;
  ListGuard hold(list->lock);
  int position = 0;
  for (SendItem* it = list->head; it && gSw.barCount < kSwBarsMax; it = it->next) {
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
    SwLoopBar& bar = gSw.bars[gSw.barCount];
    bar.first = first;
    bar.last = position;
    bar.top = top < 0 ? 0 : top + kBarInset;
    const float bottom = (position - offset) * pitch;
    if (bottom >= height) {
      bar.bottom = position > offset + gSw.shownRows ? height : height - kBarInset;
      ++gSw.barCount;
      break;
    }
    bar.bottom = bottom - kBarInset;
    ++gSw.barCount;
  }
}

// ==== Drawing ===============================================================================

void SwDrawSelection(gwWgt* s) {
  if (s->window->picking) return gwWgtDrawPick(s);
  const int lo = gSw.anchor < gSw.end ? gSw.anchor : gSw.end;
  const int hi = gSw.anchor < gSw.end ? gSw.end : gSw.anchor;
  if (gSw.anchor < 0 || hi - lo + 1 <= kBackgroundSpanMax) gwWgtDrawPanelHot(s);
  if (gSw.anchor < 0) return;
  float bottom = (hi + 1) * gSw.rowPitch - kSelectionBoxGap;
  if (bottom > s->height) bottom = s->height;
  gwDrawColorFloats(kSelectionBoxRgb[0], kSelectionBoxRgb[1], kSelectionBoxRgb[2]);
  gwDrawRect(s->x, s->y + lo * gSw.rowPitch, s->x + s->width, s->y + bottom);
}

void SwDrawLoops(gwWgt* s) {
  if (s->window->picking) return gwWgtDrawPick(s);
  gwSetColor(s->window, s->color);
  for (int i = 0; i < gSw.barCount; ++i)
    gwDrawRect(s->x, s->y + gSw.bars[i].top, s->x + s->width, s->y + gSw.bars[i].bottom);
}

void SwDrawScroll(gwWgt* s) { ScrollBarDraw(s, gSw.thumbPosition, gSw.thumbHeight); }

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
  if (gSw.shownRows <= 0 || gSw.rowPitch <= 0) return -1;
  float y = pointerY - strip->y;
  if (y < 0) y = 0;
  if (y > strip->height) y = strip->height;
  int row = static_cast<int>(y / gSw.rowPitch);
  return row < gSw.shownRows ? row : gSw.shownRows - 1;
}

void Click(gwWgt* strip, int row) {
  if (row < 0) return;
  if (gSw.anchor == row && gSw.end == row) {
    SwSelectionClear();
  } else {
    SwSelectionClear();
    gSw.anchor = gSw.end = row;
    RowColor(row, kSelectedColor);
  }
  gwWindowDrawNow(strip->window);  // pointer drags are not followed by a flush
}

}  // namespace

void SwSelectionClear() {
  if (gSw.anchor >= 0)
    for (int r = 0; r < kSwRows; ++r)
      if (InRange(r, gSw.anchor, gSw.end)) RowColor(r, kFieldColor);
  gSw.anchor = gSw.end = -1;
}

// The press runs the action first and the drag routine next, with the pointer: the click is
// done there.
void SwSelectionClick(gwWgt*, void*) { gSw.clickPending = true; }

void SwSelectionDrag(gwWgt* strip, gwPoint* pointer) {
  const int row = RowAt(strip, pointer->y);
  if (gSw.clickPending) {
    gSw.clickPending = false;
    return Click(strip, row);
  }
  if (gSw.anchor < 0 || row < 0 || row == gSw.end) return;
  for (int r = 0; r < kSwRows; ++r) {
    const bool was = InRange(r, gSw.anchor, gSw.end), now = InRange(r, gSw.anchor, row);
    if (was != now) RowColor(r, now ? kSelectedColor : kFieldColor);
  }
  gSw.end = row;
  gwWindowDrawNow(strip->window);  // pointer drags are not followed by a flush
}

// ==== Scroll bar ============================================================================

int SwScrollPress(gwWgt*, void*) {
  gSw.scrollPress = true;
  return 1;
}

void SwScrollDrag(gwWgt* strip, gwPoint* pointer) {
  if (gSw.totalLines <= kRowsShownMax || gSw.lineShare <= 0) return;
  const float y = pointer->y - strip->y - kScrollTrackInset;
  if (gSw.scrollPress) {
    gSw.scrollPress = false;
    // Grabbed on the thumb: it keeps its place under the pointer; elsewhere it centres there.
    const bool onThumb = y >= gSw.thumbPosition && y <= gSw.thumbPosition + gSw.thumbHeight;
    gSw.scrollGrab = onThumb ? y - gSw.thumbPosition : gSw.thumbHeight / 2;
  }
  const float room = gSw.trackLength - gSw.thumbHeight;
  float position = y - gSw.scrollGrab;
  position = position < 0 ? 0 : (position > room ? room : position);
  if (position == gSw.thumbPosition) return;
  gSw.thumbPosition = position;
  const int last = gSw.totalLines - kRowsShownMax;
  int offset = gSw.scrollOffset;
  if (position >= room) {
    offset = last;
  } else {
    const float movement = position - gSw.scrollOffset * gSw.lineShare;
    if (fabsf(movement) >= kScrollThreshold * gSw.lineShare) {
      offset += static_cast<int>(lroundf(movement / gSw.lineShare));
      offset = offset < 0 ? 0 : (offset > last ? last : offset);
    }
  }
  if (offset != gSw.scrollOffset) {
    gSw.scrollOffset = offset;
    SwRefreshRows();
    SwLoopBarsCompute();
    SwScrollCaption();
  }
  gwWindowDrawNow(strip->window);  // pointer drags are not followed by a flush
}
