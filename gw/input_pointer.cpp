// input_pointer.cpp - pointer messages: button down and up, double click, motion, wheel, the
// cancel of a press, the hover poll with the hot widget, and the 100 ms timer with auto-repeat.
// Pointer positions are taken from the messages (client x | y << 16 of the receiving window).
//
// Index: pointer position | hot widget | button down | button up | double click | motion,
//        wheel, cancel | timer
#include "gw/edit.h"
#include "gw/edit_state.h"
#include "gw/glcontext.h"
#include "gw/input_internal.h"
#include "gw/redraw.h"
#include "gw/window_hooks.h"

namespace {

constexpr uint32_t kTripleClickMs = 900;  // a press this soon after a double click
constexpr int kRepeatDelayTicks = 5;      // 500 ms before an action repeats
constexpr uint32_t kDragWithoutButton = 0x10000;

bool ButtonDown() { return gwButtonState == 1 || gwButtonState == 5; }
bool ButtonHeld() { return gwButtonState != 0; }

// ---- Pointer position ----------------------------------------------------------------------

// Takes a screen position as the new pointer position, with the motion since the last one.
void MoveTo(int sx, int sy) {
  gwIn.deltaX = sx - gwIn.prevX;
  gwIn.deltaY = sy - gwIn.prevY;
  gwIn.prevX = gwIn.screenX = sx;
  gwIn.prevY = gwIn.screenY = sy;
}

// The position of a pointer message of hwnd; client coordinates are those of `in`.
void FromMessage(PlatWnd hwnd, intptr_t lParam, PlatWnd in) {
  int x = PlatLoWord(lParam), y = PlatHiWord(lParam);
  platClientToScreen(hwnd, &x, &y);
  MoveTo(x, y);
  platScreenToClient(in ? in : hwnd, &x, &y);
  gwIn.clientX = x;
  gwIn.clientY = y;
}

bool InsideClient(const gwWindow* w, int x, int y) {
  return x >= 0 && y >= 0 && x < w->clientWidth && y < w->clientHeight;
}

// Redraws a widget of any window and comes back to `current`'s context.
void RedrawAnywhere(gwWgt* w, gwWindow* current) {
  if (!w || !gwWgtValid(w)) return;
  gwInputRedraw(w);
  if (w->window != current && current) gwInputMakeCurrent(current);
}

}  // namespace

// ---- Hot widget ----------------------------------------------------------------------------

void gwSetHot(gwWgt* w) {
  gwWgt* previous = gwIn.hot;
  if (previous && previous != w) previous->hot = 0;
  if (w) w->hot = 1;
  gwIn.hot = w;
}

void gwHoverUpdate(gwWindow* window) {
  if (!gwWindowValid(window) || (window->state & GW_STATE_HIDDEN) || !gwInputMakeCurrent(window)) return;
  gwWgt* hit = gwPick(window, gwIn.clientX, gwIn.clientY);
  if (hit && hit->enabled && hit->pressable) {
    if (hit == gwIn.hot && hit->hot) return;
    gwWgt* previous = gwIn.hot;
    gwSetHot(hit);
    if (previous && previous != hit) RedrawAnywhere(previous, window);
    gwInputShowCursor(window, hit, false);
    gwInputRedraw(hit);
    return;
  }
  if (gwIn.hot) gwHoverClear(window);
}

void gwHoverClear(gwWindow* window) {
  gwWgt* previous = gwIn.hot;
  if (!previous) return;
  if (gwWindowValid(window)) {
    window->cursor = window->defaultCursor;
    gwInputSys.setCursor(window->cursor);
  }
  gwSetHot(nullptr);
  RedrawAnywhere(previous, window);
}

void gwHotRefresh(gwWindow* window) {
  if (gwWindowValid(window)) gwHoverUpdate(window);
}

// ---- Button down ---------------------------------------------------------------------------

int gwPointerDown(PlatWnd hwnd, intptr_t lParam) {
  int sx = PlatLoWord(lParam), sy = PlatHiWord(lParam);
  platClientToScreen(hwnd, &sx, &sy);
  PlatWnd under = gwInputSys.windowFromPoint(sx, sy);
  if (gwInputSys.getCapture() == hwnd && under != hwnd) gwInputSys.releaseCapture();
  gwWindow* receiving = gwWindowFind(hwnd);
  // A point inside the receiving window counts as under it (messages made by tests).
  if (!under && receiving && InsideClient(receiving, PlatLoWord(lParam), PlatHiWord(lParam))) under = hwnd;
  FromMessage(hwnd, lParam, under);
  gwWindow* w = gwWindowFind(under);
  if (!w || !gwInputMakeCurrent(w)) return 1;
  gwWgt* hit = gwPick(w, gwIn.clientX, gwIn.clientY);
  if (!hit) {
    if (gwWgt* field = gwIn.focus) {
      gwIn.focus = nullptr;
      const bool here = field->window == w;
      if (!gwEditEnd(field)) {
        if (here) return 0;  // its change callback freed it: the press is swallowed
      } else {
        RedrawAnywhere(field, w);
      }
      if (!gwWindowValid(w)) return 0;
    }
    if (gwIn.pressed) {
      gwInputSys.setCursor(w->defaultCursor);
      gwIn.pressed = nullptr;
    }
    if (w->state & GW_STATE_SIZEABLE_RESTORED) {
      // A press on an empty spot moves the window.
      gwInputSys.releaseCapture();
      gwButtonState = 0;
      gwInputSys.sendMessage(w->hwnd, WM_NCLBUTTONDOWN, HTCAPTION, 0);
      return 0;
    }
    return 1;
  }
  if (!hit->enabled) return 0;
  gwIn.pressed = hit;
  gwIn.holding = true;
  gwSetHot(hit);
  gwInputShowCursor(w, hit, true);
  const bool triple = gwIn.stampPending && gwInputSys.tickCount() - gwIn.stampMs < kTripleClickMs;
  gwIn.stampPending = false;
  if (triple && hit == gwIn.focus && hit->editState && hit->editState->active) {
    gwEditSelectAllAndShow(hit);
    gwInputSys.setCapture(w->hwnd);
    return 0;
  }
  if (gwWgtPress(w, hit, GW_PRESS_BUTTON) != -1 && gwWindowValid(w)) gwInputSys.setCapture(w->hwnd);
  return 0;
}

// ---- Button up -----------------------------------------------------------------------------

int gwPointerUp(PlatWnd hwnd, intptr_t lParam) {
  gwInputSys.releaseCapture();
  gwIn.repeat = nullptr;
  gwWgt* p = gwIn.pressed;
  const bool held = gwIn.holding;
  gwIn.holding = false;
  if (!p || !held || !ButtonHeld()) return 1;
  gwWindow* w = gwWindowFind(hwnd);
  if (!w) return 1;
  FromMessage(hwnd, lParam, hwnd);
  gwWgt* under = gwInputMakeCurrent(w) && InsideClient(w, gwIn.clientX, gwIn.clientY)
                     ? gwPick(w, gwIn.clientX, gwIn.clientY)
                     : nullptr;
  if (!(p->flags & GW_FLAG_STICKY)) p->pressed = 0;
  bool acted = false;
  if ((under == p || p->eventMask) && (p->flags & GW_FLAG_ACTION_ON_RELEASE) &&
      !(p->flags & GW_FLAG_OUTSIDE_LAYOUT) && p->onAction && p->onAction != kGwActionNone) {
    acted = true;
    if (!gwRunAction(p)) return 0;
    if (!gwWindowValid(w)) return 0;
    if (under && !gwWgtValid(under)) under = nullptr;
  }
  gwInputShowCursor(w, under && under->pressable ? under : nullptr, false);
  p->drawX = p->x;
  p->drawY = p->y;
  if (under && under != p) {
    p->hot = 0;
    if (!(p->flags & GW_FLAG_ACTION_ON_PRESS) && (p->flags & GW_FLAG_STICKY)) p->pressed = 0;
    gwSetHot(under);
  } else if (under == p) {
    gwSetHot(p);
  } else {
    p->hot = 0;
    if (gwIn.hot == p) gwIn.hot = nullptr;
  }
  gwWindow* pw = p->window;
  if (acted && gwInputMakeCurrent(pw)) gwWindowRedrawPending(pw);
  RedrawAnywhere(p, w);
  if (under && under != p) RedrawAnywhere(under, w);
  return 0;
}

// ---- Double click --------------------------------------------------------------------------

gwWgt* gwPointerDoubleClick(gwWindow* window, intptr_t lParam) {
  gwWindow* w = gwWindowValid(window);
  if (!w || !w->hwnd) return nullptr;
  FromMessage(w->hwnd, lParam, w->hwnd);
  gwIn.stampPending = true;
  gwIn.stampMs = gwInputSys.tickCount();
  if (!gwInputMakeCurrent(w)) return nullptr;
  gwWgt* hit = gwPick(w, gwIn.clientX, gwIn.clientY);
  if (!hit) return nullptr;
  if (hit == gwIn.focus && hit->editState && hit->editState->active && xstrLen(hit->text) > 0) {
    gwEditSelectWordAndShow(hit);
    return hit;
  }
  gwIn.deltaX = gwIn.deltaY = 0;
  gwIn.pressed = hit;
  gwIn.holding = true;
  gwWgtPress(w, hit, GW_PRESS_DOUBLE);
  return hit;
}

// ---- Motion, wheel, cancel -----------------------------------------------------------------

int gwPointerMove(PlatWnd hwnd, intptr_t lParam) {
  gwWgt* target = nullptr;
  if (ButtonDown()) {
    target = gwIn.pressed;
  } else if (gwWgt* h = gwIn.hot) {
    if ((h->eventMask & kDragWithoutButton) && (h->eventMask & GW_EVENT_MOTION) && h->onDrag) target = h;
  }
  gwWindow* w = gwWindowFind(hwnd);
  if (!target || !w || target->window != w) return 1;
  FromMessage(hwnd, lParam, hwnd);
  if (target->eventMask) {
    if ((target->eventMask & GW_EVENT_MOTION) && target->onDrag) {
      if (gwInputMakeCurrent(w)) {
        gwPoint p = GwPointer();
        gwCallbackMark mark(w);
        target->onDrag(target, &p);
      }
    } else {
      gwWgtDragMove(w, target);
    }
  } else if (target == gwIn.focus) {
    gwEditDragSelect(target);
  }
  return 0;
}

int gwPointerWheel(PlatWnd hwnd, uintptr_t wParam) {
  static_cast<void>(hwnd);
  gwWgt* target = gwIn.hot ? gwIn.hot : gwIn.pressed;
  if (!target || !target->onWheel) return 1;
  gwWindow* w = target->window;
  if (gwInputMakeCurrent(w)) {
    gwCallbackMark mark(w);
    target->onWheel(target, PlatHiWord(static_cast<intptr_t>(wParam)),
                    static_cast<int>(wParam & 0xFFFF));
  }
  return 0;
}

void gwCancelPress(PlatWnd hwnd) {
  static_cast<void>(hwnd);
  gwInputSys.releaseCapture();
  gwIn.repeat = nullptr;
  gwWgt* p = gwIn.pressed;
  // Only a press still held is cancelled: a widget stays recorded after its release.
  if (!p || !gwIn.holding) return;
  gwIn.holding = false;
  if (!(p->flags & GW_FLAG_STICKY)) p->pressed = 0;
  if ((p->flags & GW_FLAG_ACTION_ON_RELEASE) && !(p->flags & GW_FLAG_OUTSIDE_LAYOUT) && p->onAction &&
      p->onAction != kGwActionNone) {
    if (!gwRunAction(p)) return;
  }
  p->drawX = p->x;
  p->drawY = p->y;
  gwInputRedraw(p);
}

// ---- Timer ---------------------------------------------------------------------------------

namespace {

void Repeat() {
  if (++gwIn.repeatTicks <= kRepeatDelayTicks) return;
  gwWgt* r = gwIn.repeat;
  gwWindow* w = r->window;
  if (!gwInputMakeCurrent(w)) return;
  if (!gwRunAction(r)) {
    gwIn.repeat = nullptr;
    return;
  }
  if (r->pressed) gwInputFlushPending(w);
  else gwIn.repeat = nullptr;
}

void Poll(PlatWnd hwnd) {
  int sx, sy;
  if (!gwInputSys.getCursorPos(&sx, &sy)) return;
  if (sx == gwIn.prevX && sy == gwIn.prevY) return;
  gwWindow* w = gwWindowFind(gwInputSys.windowFromPoint(sx, sy));
  if (!w) {
    if (gwIn.hot) gwHoverClear(gwIn.hot->window);
    if (!ButtonDown()) {
      gwIn.prevX = sx;
      gwIn.prevY = sy;
      return;
    }
    w = gwWindowFind(hwnd);
    if (!w) return;
  }
  if (w->style & GW_STYLE_NO_HOVER) {
    if (gwIn.hot && gwIn.hot->window == w) gwHoverClear(w);
    return;
  }
  if (ButtonDown() && gwIn.pressed) return;
  MoveTo(sx, sy);
  platScreenToClient(w->hwnd, &sx, &sy);
  gwIn.clientX = sx;
  gwIn.clientY = sy;
  gwHoverUpdate(w);
}

}  // namespace

void gwTimerTick(PlatWnd hwnd, uintptr_t id) {
  if (id == kGwTimerCaret) {
    gwEditBlink();
    return;
  }
  if (id != kGwTimerPoll) return;
  if (ButtonDown() && gwIn.repeat) {
    Repeat();
    return;
  }
  Poll(hwnd);
}
