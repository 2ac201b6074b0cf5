// press.cpp - pressing a widget (by the pointer, a double click or a hot key) with its filter
// and action, starting a drag, and moving a dragged widget.
#include "gw/edit.h"
#include "gw/input_internal.h"
#include "gw/redraw.h"

namespace {

constexpr uint32_t kDragAbsolute = 0x8;       // position from the pointer, not the grab offset
constexpr uint32_t kDragCentreX = 0x10;
constexpr uint32_t kDragCentreY = 0x20;
constexpr uint32_t kDragKeepInside = 0x40;
constexpr uint32_t kDragComputeOnlyX = 0x1000;
constexpr uint32_t kDragComputeOnlyY = 0x2000;

bool HasAction(const gwWgt* w) { return w->onAction && w->onAction != kGwActionNone; }

// Calls the filter inside the callback mark: 1 go on, 0 stop, -1 the widget is gone.
int RunFilter(gwWgt* w) {
  if (!w->filter) return 1;
  int go;
  {
    gwCallbackMark mark(w->window);
    go = w->filter(w, w->userData);
  }
  if (!gwWgtValid(w)) return -1;
  return go ? 1 : 0;
}

// The redraw after an action: the pending redraws, then the widget alone when it may be drawn
// alone, else the whole window; one swap.
void RedrawAfterAction(gwWindow* window, gwWgt* w) {
  if (!gwInputMakeCurrent(window)) return;
  if (window->redrawState == GW_REDRAW_FULL || !w->drawAlone) {
    gwWindowDraw(window);
  } else {
    gwWindowRedrawPending(window);
    gwWgtDrawRow(w->prevInRow ? w->rowHead : w);
  }
  gwInputSwap(window);
}

// One axis of a dragged widget: the position from the pointer (from the far edge for a widget
// anchored there), stored in *pos unless the axis is not dragged or only computed.
bool DragAxis(uint32_t mask, uint32_t dragBit, uint32_t centreBit, uint32_t computeOnlyBit, bool fromFar, float pointer,
              float grab, float drawPos, float cell, float extent, float* pos) {
  if (!(mask & dragBit)) return false;
  float p;
  if (mask & kDragAbsolute) {
    p = fromFar ? extent - pointer : pointer;
    if (mask & centreBit) p -= cell / 2;
  } else {
    p = fromFar ? 2 * drawPos - (pointer - grab) : pointer - grab;
  }
  if (mask & kDragKeepInside) p = p < 0 ? 0 : (p > extent - cell ? extent - cell : p);
  if (mask & computeOnlyBit) return false;
  *pos = p;
  return true;
}

// Drag set-up without the onDrag call.
void DragSetUp(gwWgt* w) {
  if (!(w->eventMask & kDragAbsolute)) {
    gwTk.input.grabX = static_cast<float>(gwTk.input.clientX) - w->x;
    gwTk.input.grabY = static_cast<float>(gwTk.input.clientY) - w->y;
  }
  w->drawX = w->x;
  w->drawY = w->y;
}

}  // namespace

void gwDragStart(gwWgt* w) {
  DragSetUp(w);
  if ((w->eventMask & GW_EVENT_MOTION) && w->onDrag) {
    gwPoint p = GwPointer();
    gwCallbackMark mark(w->window);
    w->onDrag(w, &p);
  }
}

int gwWgtPress(gwWindow* window, gwWgt* w, int source) {
  if (!gwWindowValid(window) || !gwWgtValid(w)) return 0;
  if (window->state & GW_STATE_IN_CALLBACK) return 0;
  const bool pointer = source != GW_PRESS_HOTKEY;
  if (w->editState) return gwEditPress(window, w, source);
  if (w->flags & GW_FLAG_OUTSIDE_LAYOUT) {
    if (pointer && w->eventMask) gwDragStart(w);
    return gwWgtValid(w) ? 1 : -1;
  }
  w->pressed = (w->flags & GW_FLAG_STICKY) ? !w->pressed : 1;
  gwInputRedraw(w);
  const int go = RunFilter(w);
  if (go <= 0) return go;
  if (!(w->flags & GW_FLAG_ACTION_ON_PRESS)) {
    // The action waits for the release (of the button or the hot key).
    if (pointer) {
      if (w->filter) {
        gwInputFlushPending(window);
        gwHotRefresh(window);
      }
      if (w->eventMask) gwDragStart(w);
    }
    return gwWgtValid(w) ? 1 : -1;
  }
  if (!HasAction(w)) {
    if ((w->flags & GW_FLAG_MOMENTARY) && !w->eventMask) {
      w->pressed = 0;
      gwInputRedraw(w);
    }
    if (pointer && w->eventMask) {
      DragSetUp(w);
      if ((w->eventMask & GW_EVENT_MOTION) && w->onDrag && gwTk.input.deltaX && gwTk.input.deltaY) {
        gwPoint p = GwPointer();
        gwCallbackMark mark(window);
        w->onDrag(w, &p);
      }
    }
    return gwWgtValid(w) ? 1 : -1;
  }
  if (!gwRunAction(w)) return -1;
  if ((w->flags & GW_FLAG_REPEAT) && source == GW_PRESS_BUTTON && w->pressed) {
    gwTk.input.repeat = w;
    gwTk.input.repeatTicks = 0;
  }
  if (w->flags & GW_FLAG_ACTION_ON_RELEASE) {
    gwInputFlushPending(window);
  } else {
    // Nothing releases a widget pressed by a hot key that acts on the press: it springs back.
    if (!pointer && !(w->flags & GW_FLAG_STICKY)) w->pressed = 0;
    RedrawAfterAction(window, w);
  }
  if (gwInputSys.getActiveWindow() == window->hwnd) gwHotRefresh(window);
  if (pointer && w->eventMask && gwWgtValid(w)) gwDragStart(w);
  return gwWgtValid(w) ? 1 : -1;
}

void gwWgtDragMove(gwWindow* window, gwWgt* w) {
  if (!gwWindowValid(window) || !gwWgtValid(w)) return;
  const uint32_t mask = w->eventMask;
  const float width = static_cast<float>(window->clientWidth), height = static_cast<float>(window->clientHeight);
  const bool x = DragAxis(mask, GW_EVENT_DRAG_X, kDragCentreX, kDragComputeOnlyX, (w->flags & GW_ANCHOR_RIGHT) != 0,
                          static_cast<float>(gwTk.input.clientX), gwTk.input.grabX, w->drawX, w->cellWidth, width, &w->x);
  const bool y = DragAxis(mask, GW_EVENT_DRAG_Y, kDragCentreY, kDragComputeOnlyY, (w->flags & GW_ANCHOR_BOTTOM) != 0,
                          static_cast<float>(gwTk.input.clientY), gwTk.input.grabY, w->drawY, w->cellHeight, height, &w->y);
  if ((x || y) && gwInputMakeCurrent(window)) {
    gwWindowDraw(window);
    gwInputSwap(window);
  }
}
