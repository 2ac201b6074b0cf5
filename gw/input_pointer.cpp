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
#include "gw/toolkit.h"

namespace {

constexpr uint32_t kTripleClickMs = 900;  // a press this soon after a double click
// Repeat increments before it compares, so counting from 0 the ticks 1 to 5 do nothing and the
// sixth is the first to run the action.
constexpr int kRepeatDelayTicks = 5;      // 500 ms before an action repeats
constexpr uint32_t kDragWithoutButton = 0x10000;

// States 2 and 6 are the double-click presses and do not count here, so a double click neither
// drags nor repeats. ButtonHeld takes them in, so that their release is still handled.
bool ButtonDown() { return gwTk.buttonState == 1 || gwTk.buttonState == 5; }
bool ButtonHeld() { return gwTk.buttonState != 0; }

// ---- Pointer position ----------------------------------------------------------------------

// Takes a screen position as the new pointer position, with the motion since the last one.
void MoveTo(int sx, int sy) {
  // The motion must be taken before prevX and prevY are overwritten: from 100 to 130 gives a delta
  // of 30, while the other order would give 0.
  gwTk.input.deltaX = sx - gwTk.input.prevX;
  gwTk.input.deltaY = sy - gwTk.input.prevY;
  gwTk.input.prevX = gwTk.input.screenX = sx;
  gwTk.input.prevY = gwTk.input.screenY = sy;
}

// The position of a pointer message of hwnd; client coordinates are those of `in`.
void FromMessage(PlatWnd hwnd, intptr_t lParam, PlatWnd in) {
  // The message is relative to hwnd, which may hold the capture while the pointer is over another
  // window. Going through screen coordinates lets the point be expressed in either; a null `in`
  // falls back to hwnd.
  int x = PlatLoWord(lParam), y = PlatHiWord(lParam);
  platClientToScreen(hwnd, &x, &y);
  MoveTo(x, y);
  platScreenToClient(in ? in : hwnd, &x, &y);
  gwTk.input.clientX = x;
  gwTk.input.clientY = y;
}

bool InsideClient(const gwWindow* w, int x, int y) {
  return x >= 0 && y >= 0 && x < w->clientWidth && y < w->clientHeight;
}

// Redraws a widget of any window and comes back to `current`'s context.
void RedrawAnywhere(gwWgt* w, gwWindow* current) {
  // Callers pass widgets they stored before a callback or the end of an edit ran, so validity is
  // checked before any field is read.
  if (!w || !gwWgtValid(w)) return;
  gwInputRedraw(w);
  if (w->window != current && current) gwInputMakeCurrent(current);
}

}  // namespace

// ---- Hot widget ----------------------------------------------------------------------------

void gwSetHot(gwWgt* w) {
  // Keeps at most one widget hot through this path, with its flag and gwTk.input.hot in step; null
  // just clears. Nothing is drawn here, so callers redraw both the old and the new widget.
  gwWgt* previous = gwTk.input.hot;
  if (previous && previous != w) previous->hot = 0;
  if (w) w->hot = 1;
  gwTk.input.hot = w;
}

// Picks at the stored client position, which must already be in this window's coordinates; Poll
// sets it just before calling.
void gwHoverUpdate(gwWindow* window) {
  if (!gwWindowValid(window) || (window->state & GW_STATE_HIDDEN) || !gwInputMakeCurrent(window)) return;
  gwWgt* hit = gwPick(window, gwTk.input.clientX, gwTk.input.clientY);
  if (hit && hit->enabled && hit->pressable) {
    // Without this return an unchanged hot widget would be redrawn at every pointer move the poll
    // sees.
    if (hit == gwTk.input.hot && hit->hot) return;
    gwWgt* previous = gwTk.input.hot;
    gwSetHot(hit);
    if (previous && previous != hit) RedrawAnywhere(previous, window);
    gwInputShowCursor(window, hit, false);
    gwInputRedraw(hit);
    return;
  }
  // Reached over an empty spot and over a disabled or non-pressable widget; the hot widget cleared
  // may belong to another window.
  if (gwTk.input.hot) gwHoverClear(window);
}

void gwHoverClear(gwWindow* window) {
  gwWgt* previous = gwTk.input.hot;
  if (!previous) return;
  if (gwWindowValid(window)) {
    window->cursor = window->defaultCursor;
    gwInputSys.setCursor(window->cursor);
  }
  // The flag goes before the redraw, so the widget is drawn in its normal look.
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
  // A press outside the capturing window gives the capture up; the press is then handled for the
  // window under the pointer.
  if (gwInputSys.getCapture() == hwnd && under != hwnd) gwInputSys.releaseCapture();
  gwWindow* receiving = gwWindowFind(hwnd);
  // A point inside the receiving window counts as under it (messages made by tests).
  if (!under && receiving && InsideClient(receiving, PlatLoWord(lParam), PlatHiWord(lParam))) under = hwnd;
  FromMessage(hwnd, lParam, under);
  gwWindow* w = gwWindowFind(under);
  if (!w || !gwInputMakeCurrent(w)) return 1;
  gwWgt* hit = gwPick(w, gwTk.input.clientX, gwTk.input.clientY);
  if (!hit) {
    if (gwWgt* field = gwTk.input.focus) {
      // The focus is dropped before gwEditEnd runs the change callback, and the window comparison
      // is made first because the field may be gone afterwards.
      gwTk.input.focus = nullptr;
      const bool here = field->window == w;
      if (!gwEditEnd(field)) {
        if (here) return 0;  // its change callback freed it: the press is swallowed
      } else {
        RedrawAnywhere(field, w);
      }
      // Ending the edit can also free the window that was pressed, even when the field belonged to
      // a different one.
      if (!gwWindowValid(w)) return 0;
    }
    if (gwTk.input.pressed) {
      gwInputSys.setCursor(w->defaultCursor);
      gwTk.input.pressed = nullptr;
    }
    if (w->state & GW_STATE_SIZEABLE_RESTORED) {
      // A press on an empty spot moves the window.
      gwInputSys.releaseCapture();
      // Cleared before the send, because the system's window move takes over the button and its
      // release may not arrive here as a client message.
      gwTk.buttonState = 0;
      gwInputSys.sendMessage(w->hwnd, WM_NCLBUTTONDOWN, HTCAPTION, 0);
      return 0;
    }
    return 1;
  }
  // A press on a disabled widget is swallowed: the pressed widget, the hot widget and the edited
  // field stay as they were.
  if (!hit->enabled) return 0;
  gwTk.input.pressed = hit;
  gwTk.input.holding = true;
  gwSetHot(hit);
  gwInputShowCursor(w, hit, true);
  // The unsigned difference survives the wrap of the tick counter: a stamp of 0xFFFFFF00 and a
  // count of 0x100 give 512 ms, still within the limit. The stamp serves one press only.
  const bool triple = gwTk.input.stampPending && gwInputSys.tickCount() - gwTk.input.stampMs < kTripleClickMs;
  gwTk.input.stampPending = false;
  if (triple && hit == gwTk.input.focus && hit->editState && hit->editState->active) {
    gwEditSelectAllAndShow(hit);
    gwInputSys.setCapture(w->hwnd);
    return 0;
  }
  // -1 means the callback freed the widget. Otherwise the capture keeps motion and release coming
  // to this window when the pointer leaves it.
  if (gwWgtPress(w, hit, GW_PRESS_BUTTON) != -1 && gwWindowValid(w)) gwInputSys.setCapture(w->hwnd);
  return 0;
}

// ---- Button up -----------------------------------------------------------------------------

int gwPointerUp(PlatWnd hwnd, intptr_t lParam) {
  gwInputSys.releaseCapture();
  // Auto-repeat stops before the early returns, so no release can leave it running.
  gwTk.input.repeat = nullptr;
  gwWgt* p = gwTk.input.pressed;
  const bool held = gwTk.input.holding;
  gwTk.input.holding = false;
  // The pressed widget stays recorded after its release, so `holding` tells a live press from an
  // old one. The button state must still be nonzero when this is called.
  if (!p || !held || !ButtonHeld()) return 1;
  gwWindow* w = gwWindowFind(hwnd);
  if (!w) return 1;
  FromMessage(hwnd, lParam, hwnd);
  // With the capture a release may come from outside the client area; it then counts as over no
  // widget.
  gwWgt* under = gwInputMakeCurrent(w) && InsideClient(w, gwTk.input.clientX, gwTk.input.clientY)
                     ? gwPick(w, gwTk.input.clientX, gwTk.input.clientY)
                     : nullptr;
  if (!(p->flags & GW_FLAG_STICKY)) p->pressed = 0;
  bool acted = false;
  // A widget with any event mask acts even when released elsewhere, since a drag may end away from
  // it; others act only with the pointer still over them.
  if ((under == p || p->eventMask) && (p->flags & GW_FLAG_ACTION_ON_RELEASE) &&
      !(p->flags & GW_FLAG_OUTSIDE_LAYOUT) && p->onAction && p->onAction != kGwActionNone) {
    acted = true;
    // The action may free the widget, its window or the one under the pointer, so each is checked
    // before it is used again.
    if (!gwRunAction(p)) return 0;
    if (!gwWindowValid(w)) return 0;
    if (under && !gwWgtValid(under)) under = nullptr;
  }
  gwInputShowCursor(w, under && under->pressable ? under : nullptr, false);
  p->drawX = p->x;
  p->drawY = p->y;
  if (under && under != p) {
    p->hot = 0;
    // A toggling widget that does not act on the press comes up again when released over another
    // widget; one that acts on the press has already acted and keeps its state.
    if (!(p->flags & GW_FLAG_ACTION_ON_PRESS) && (p->flags & GW_FLAG_STICKY)) p->pressed = 0;
    gwSetHot(under);
  } else if (under == p) {
    gwSetHot(p);
  } else {
    p->hot = 0;
    if (gwTk.input.hot == p) gwTk.input.hot = nullptr;
  }
  gwWindow* pw = p->window;
  // Draws what the action changed in the widget's own window, which need not be the one that
  // received the release.
  if (acted && gwInputMakeCurrent(pw)) gwWindowRedrawPending(pw);
  RedrawAnywhere(p, w);
  if (under && under != p) RedrawAnywhere(under, w);
  return 0;
}

// ---- Double click --------------------------------------------------------------------------

bool gwPressIsDoubleClick() { return gwTk.buttonState == 2 || gwTk.buttonState == 6; }
bool gwPressIsRightButton() { return gwTk.buttonState == 5 || gwTk.buttonState == 6; }

gwWgt* gwPointerDoubleClick(gwWindow* window, intptr_t lParam) {
  gwWindow* w = gwWindowValid(window);
  if (!w || !w->hwnd) return nullptr;
  FromMessage(w->hwnd, lParam, w->hwnd);
  // Stamped before the pick, so the next press can count as a triple click whatever this one hits.
  gwTk.input.stampPending = true;
  gwTk.input.stampMs = gwInputSys.tickCount();
  if (!gwInputMakeCurrent(w)) return nullptr;
  gwWgt* hit = gwPick(w, gwTk.input.clientX, gwTk.input.clientY);
  if (!hit) return nullptr;
  // Selecting a word needs an active edit with text in it; an empty field gets an ordinary double
  // press.
  if (hit == gwTk.input.focus && hit->editState && hit->editState->active && xstrLen(hit->text) > 0) {
    gwEditSelectWordAndShow(hit);
    return hit;
  }
  // Motion left from reaching this point must not count as part of the new press.
  gwTk.input.deltaX = gwTk.input.deltaY = 0;
  gwTk.input.pressed = hit;
  gwTk.input.holding = true;
  gwWgtPress(w, hit, GW_PRESS_DOUBLE);
  return hit;
}

// ---- Motion, wheel, cancel -----------------------------------------------------------------

int gwPointerMove(PlatWnd hwnd, intptr_t lParam) {
  gwWgt* target = nullptr;
  if (ButtonDown()) {
    target = gwTk.input.pressed;
  } else if (gwWgt* h = gwTk.input.hot) {
    if ((h->eventMask & kDragWithoutButton) && (h->eventMask & GW_EVENT_MOTION) && h->onDrag) target = h;
  }
  gwWindow* w = gwWindowFind(hwnd);
  // Returning before FromMessage leaves the previous position alone, so the hover poll still sees
  // that the pointer moved.
  if (!target || !w || target->window != w) return 1;
  FromMessage(hwnd, lParam, hwnd);
  // The widget's own drag routine comes first, then the built-in move; text selection is tried
  // only for an edited field with no event mask.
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
  } else if (target == gwTk.input.focus) {
    gwEditDragSelect(target);
  }
  return 0;
}

int gwPointerWheel(PlatWnd hwnd, uintptr_t wParam) {
  static_cast<void>(hwnd);
  // The hot widget takes the wheel before the pressed one; onWheel gets the high word of wParam,
  // then the low word.
  gwWgt* target = gwTk.input.hot ? gwTk.input.hot : gwTk.input.pressed;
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
  gwTk.input.repeat = nullptr;
  gwWgt* p = gwTk.input.pressed;
  // Only a press still held is cancelled: a widget stays recorded after its release.
  if (!p || !gwTk.input.holding) return;
  // Cleared before the action runs, so a cancel arriving from inside the callback returns early
  // instead of running it twice.
  gwTk.input.holding = false;
  if (!(p->flags & GW_FLAG_STICKY)) p->pressed = 0;
  // Unlike a release, a cancel runs the action without asking where the pointer is.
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
  if (++gwTk.input.repeatTicks <= kRepeatDelayTicks) return;
  // Never null here, because gwTimerTick tests it before calling.
  gwWgt* r = gwTk.input.repeat;
  gwWindow* w = r->window;
  if (!gwInputMakeCurrent(w)) return;
  if (!gwRunAction(r)) {
    gwTk.input.repeat = nullptr;
    return;
  }
  // The repeat lasts while the widget stays pressed; an action that clears the flag ends it.
  if (r->pressed) gwInputFlushPending(w);
  else gwTk.input.repeat = nullptr;
}

void Poll(PlatWnd hwnd) {
  int sx, sy;
  if (!gwInputSys.getCursorPos(&sx, &sy)) return;
  if (sx == gwTk.input.prevX && sy == gwTk.input.prevY) return;
  gwWindow* w = gwWindowFind(gwInputSys.windowFromPoint(sx, sy));
  if (!w) {
    if (gwTk.input.hot) gwHoverClear(gwTk.input.hot->window);
    if (!ButtonDown()) {
      // Recorded so that a pointer resting outside the toolkit's windows ends the next poll at the
      // comparison above.
      gwTk.input.prevX = sx;
      gwTk.input.prevY = sy;
      return;
    }
    w = gwWindowFind(hwnd);
    if (!w) return;
  }
  if (w->style & GW_STYLE_NO_HOVER) {
    if (gwTk.input.hot && gwTk.input.hot->window == w) gwHoverClear(w);
    return;
  }
  // The position stays unrecorded during a press, so the next motion message gets the whole
  // distance as its delta.
  if (ButtonDown() && gwTk.input.pressed) return;
  // Must come before the conversion, which overwrites the screen position in place.
  MoveTo(sx, sy);
  platScreenToClient(w->hwnd, &sx, &sy);
  gwTk.input.clientX = sx;
  gwTk.input.clientY = sy;
  gwHoverUpdate(w);
}

}  // namespace

void gwTimerTick(PlatWnd hwnd, uintptr_t id) {
  if (id == kGwTimerCaret) {
    gwEditBlink();
    return;
  }
  if (id != kGwTimerPoll) return;
  // While an action repeats, ticks go to it alone and hover is not polled.
  if (ButtonDown() && gwTk.input.repeat) {
    Repeat();
    return;
  }
  Poll(hwnd);
}
