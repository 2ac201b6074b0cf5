// redraw.h - redrawing after changes: a window's redraw state and queue of row heads, the
// operations that show, hide or refresh one widget now or later, the flush that does the
// pending work with one swap, drawing a window or some widgets at once, and drawing one row
// in its anchor's projection.
// The queue keeps its nodes while the window lives, so steady refreshing allocates nothing.
// GUI thread only.
#pragma once

#include "gw/widget.h"

// redrawState values.
enum : int32_t { GW_REDRAW_NONE = 0, GW_REDRAW_QUEUED = 5, GW_REDRAW_FULL = 6 };

// op codes of gwWgtInvalidate and gwWgtRedraw.
enum : int { GW_OP_HIDE = 1, GW_OP_SHOW = 3, GW_OP_REFRESH = 5, GW_OP_REFRESH_NOW = 6 };

// Forms of gwWgtDrawWithCaret.
enum : int {
  GW_CARET_FULL = 0,     // the whole window, then the overlay
  GW_CARET_ROW = 1,      // the widget's row (the whole window when it cannot be drawn alone)
  GW_CARET_OVERLAY = 2,  // only the row when the overlay is all that is asked or it can be
};

int gwWgtInvalidate(gwWgt* widget, int op);
int gwWgtRedraw(gwWgt* widget, int op);
void gwWindowFlush(gwWindow* window);
// Queues a redraw of the whole window for the next flush; nothing for an invalid window.
void gwWindowQueueFullRedraw(gwWindow* window);
// Draws the whole window now and swaps, outside the queue, when it exists and may be drawn.
void gwWindowDrawNow(gwWindow* window);
// Draws the widgets now in the projection of the first one's anchor (they share it) and swaps,
// outside the queue: for the few fields a refresh changed. The window's context is current.
void gwWgtDrawNow(gwWindow* window, gwWgt* const* widgets, int count);
// The pending work without swapping: 1 drawn, 0 nothing.
int gwWindowRedrawPending(gwWindow* window);
void gwWgtDrawWithCaret(gwWindow* window, gwWgt* widget, int form);
// Draws a row (head, then its visible members) in the projection of the head's anchor, then
// resets the modelview matrix. Nothing when the head is invisible or hidden.
void gwWgtDrawRow(gwWgt* rowHead);
// Draws every laid-out row of a window (the frame's widget pass).
void gwWindowDrawRows(gwWindow* window);
