// input_internal.h - the helpers shared by the input and text-editing files (not for other
// modules, which use gw/input.h and gw/edit.h). The input state itself is gwTk.input.
#pragma once

#include <stdint.h>

#include "gw/input.h"
#include "gw/input_calls.h"
#include "gw/toolkit.h"
#include "gw/widget.h"

// ---- Widget tests --------------------------------------------------------------------------

// Drawn and hit: visible and not hidden. Usable: also enabled.
inline bool GwShown(const gwWgt* w) { return w->visible && !w->hidden; }
inline bool GwUsable(const gwWgt* w) { return GwShown(w) && w->enabled; }
inline bool GwDrawable(const gwWindow* w) { return w && w->hwnd && !(w->state & GW_STATE_NO_DRAW); }

// ---- Callbacks -----------------------------------------------------------------------------

// Marks the window as inside a widget callback for the life of the record. Freeing the window
// meanwhile is only marked (gwWindowFree); the end of the mark completes it. Marks nest.
struct gwCallbackMark {
  gwWindow* window;
  bool had;
  explicit gwCallbackMark(gwWindow* w);
  ~gwCallbackMark();
  gwCallbackMark(const gwCallbackMark&) = delete;
  gwCallbackMark& operator=(const gwCallbackMark&) = delete;
};

// Calls onAction (widget, userData) inside the window's callback mark. false when the widget
// is gone afterwards (freed with its window).
bool gwRunAction(gwWgt* widget);
bool gwRunChange(gwWgt* widget);

// ---- Drawing -------------------------------------------------------------------------------

// Makes the window's context current when it may be drawn now.
bool gwInputMakeCurrent(gwWindow* window);
void gwInputSwap(gwWindow* window);
// Redraws the widget (alone, else its whole window) and swaps.
void gwInputRedraw(gwWgt* widget);
// The window's pending redraws, with a swap when anything was drawn.
void gwInputFlushPending(gwWindow* window);
// Shows the widget's cursor (pressed: its pressed cursor), else the window's, else the arrow.
void gwInputShowCursor(gwWindow* window, gwWgt* widget, bool pressed);

// ---- Coordinates ---------------------------------------------------------------------------

// Axis directions of the widget's row: x runs left unless the anchor is left, y runs up only
// when the anchor is bottom (as the row projection sets them up).
bool GwAxisXLeft(const gwWgt* w);
bool GwAxisYUp(const gwWgt* w);
// A client point (y down) in the coordinates of the widget's row.
float GwRowX(const gwWgt* w, int clientX);
float GwRowY(const gwWgt* w, int clientY);
// The pointer's client position as gwPoint.
gwPoint GwPointer();

// ---- Shared steps --------------------------------------------------------------------------

// Starts a drag of a pressed widget: grab offset, last-drawn position, onDrag.
void gwDragStart(gwWgt* widget);
// Refreshes the hot widget under the pointer after a press in the active window.
void gwHotRefresh(gwWindow* window);
void gwSetHot(gwWgt* widget);
