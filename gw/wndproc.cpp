// wndproc.cpp - the window procedure of toolkit windows, the private messages of worker
// threads, and the two toolkit timers.
//
// Index: timers | private messages | message handlers | window procedure
#include <GL/gl.h>

#include "gw/toolkit.h"
#include "gw/window_calls.h"
#include "gw/window_internal.h"

// ---- Timers --------------------------------------------------------------------------------

gwWindow* gwTimerHolder(uintptr_t id) {
  return id == kGwTimerPoll ? gwTk.timerPoll : id == kGwTimerCaret ? gwTk.timerCaret : nullptr;
}

// Each toolkit timer has one holder at a time, so starting it moves it. With window A holding the
// caret timer, a start for B kills it on A, sets it on B at 500 ms and records B. A window without
// a platform window is refused and the old holder keeps the timer.
void gwTimerStart(gwWindow* w, uintptr_t id) {
  if (!w || !w->hwnd || (id != kGwTimerPoll && id != kGwTimerCaret)) return;
  gwTimerStop(id);
  platSetTimer(w->hwnd, id, id == kGwTimerPoll ? kGwTimerPollMs : kGwTimerCaretMs);
  (id == kGwTimerPoll ? gwTk.timerPoll : gwTk.timerCaret) = w;
}

// An id other than kGwTimerPoll selects the caret holder, so pass one of the two toolkit ids.
// Stopping a timer that has no holder does nothing.
void gwTimerStop(uintptr_t id) {
  gwWindow*& holder = id == kGwTimerPoll ? gwTk.timerPoll : gwTk.timerCaret;
  if (holder && holder->hwnd) platKillTimer(holder->hwnd, id);
  holder = nullptr;
}

// ---- Private messages ----------------------------------------------------------------------

gwRefreshHook gwSetRefreshHook(gwRefreshHook hook) { return gwTk.refreshHook.exchange(hook); }
// The exchange hands back the previous hook, so a caller can put it back later.
gwOneShotHook gwSetOneShotHook(gwOneShotHook hook) { return gwTk.oneShotHook.exchange(hook); }
gwNotifyHook gwSetNotifyHook(gwNotifyHook hook) { return gwTk.notifyHook.exchange(hook); }

namespace {

// Each hook is loaded once into a local, so the null test and the call use the same pointer even
// if another thread exchanges the hook in between.
void PrivateMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case GW_MSG_REFRESH:
      if (gwRefreshHook hook = gwTk.refreshHook.load()) hook();
      break;
    case GW_MSG_ONESHOT:
      if (gwOneShotHook hook = gwTk.oneShotHook.load()) {
        hook(static_cast<int>(wParam));
        // Cleared only if it is still the hook just called: a different one-shot hook installed
        // during the call stays armed for the next message.
        gwTk.oneShotHook.compare_exchange_strong(hook, nullptr);
      }
      break;
    case GW_MSG_NOTIFY:
      if (gwNotifyHook hook = gwTk.notifyHook.load())
        hook(static_cast<int>(wParam), static_cast<int>(lParam));
      break;
    default:
      break;
  }
}

// ---- Message handlers ----------------------------------------------------------------------

bool Quitting() { return (gwTk.quit & kGwQuitting) != 0; }

// True when no other top-level window is still open. Records without a platform window and windows
// already marked closing do not count as open.
bool LastTopLevel(const gwWindow* w) {
  for (gwWindow* top = gwTk.first; top; top = top->nextTopLevel)
    if (top != w && top->hwnd && !(top->state & GW_STATE_CLOSING)) return false;
  return true;
}

// Several paths of one shutdown can arrive here; the quit bit lets the first one post and also
// stops painting and timer ticks from then on.
void PostQuitOnce() {
  if (Quitting()) return;
  gwTk.quit |= kGwQuitting;
  platPostQuitMessage(0);
}

// The record arrives in lParam and is checked against the live set before it is touched. Returns 0
// on success, 1 for an unknown record or when the GL context cannot be made.
intptr_t OnCreate(PlatWnd hwnd, intptr_t lParam) {
  gwWindow* w = reinterpret_cast<gwWindow*>(lParam);
  if (!w || !gwTk.live.count(w)) return 1;
  if (w == gwTk.first) gwRefreshScreenSize();
  PlatRect outer, client;
  platGetWindowRect(hwnd, &outer);
  platGetClientRect(hwnd, &client);
  // Cached sizes stay at least 1, even when the platform reports an empty area.
  w->clientWidth = std::max(1, client.right);
  w->clientHeight = std::max(1, client.bottom);
  w->outerWidth = std::max(1, outer.right - outer.left);
  w->outerHeight = std::max(1, outer.bottom - outer.top);
  w->restoreX = w->x = outer.left;
  w->restoreY = w->y = outer.top;
  // A minimum larger than the window as created is halved once, not clamped to it: 400 against an
  // outer width of 300 becomes 200.
  if (w->minTrackWidth > w->outerWidth) w->minTrackWidth /= 2;
  if (w->minTrackHeight > w->outerHeight) w->minTrackHeight /= 2;
  // Must come before the font selection and glViewport, since GL calls need a context.
  if (!gwGLInitContext(w, hwnd)) {
    w->hdc = nullptr;
    return 1;
  }
  gwWindowFontSelectDefault(w);
  glViewport(0, 0, w->clientWidth, w->clientHeight);
  w->cursor = w->defaultCursor = gwTk.cursors[0];
  return 0;
}

// Reached through WM_DESTROY. It detaches the record from the platform, then frees it or leaves it
// marked closing, and ends the program when no platform window remains.
void OnDestroy(gwWindow* w) {
  const bool child = (w->style & GW_STYLE_CHILD) && w->owner;
  if (!child && ((w == gwTk.first && !w->nextTopLevel) || (w->style & GW_STYLE_MAIN_MASK)))
    PostQuitOnce();
  // The platform window is going away: the record must not use it any more.
  gwGLDeleteContext(w);
  w->hwnd = nullptr;
  w->hdc = nullptr;
  // The holders are just forgotten here: hwnd is already null, so gwTimerStop would have nothing
  // to kill.
  if (gwTk.timerPoll == w) gwTk.timerPoll = nullptr;
  if (gwTk.timerCaret == w) gwTk.timerCaret = nullptr;
  // A closing window with nothing after it in its owned chain is freed at once; otherwise it is
  // marked and the sweep runs. Either way w may be gone afterwards, so the code below walks from
  // gwTk.first and does not touch w.
  if ((w->state & GW_STATE_CLOSING) && !w->nextOwned) {
    gwWindowFree(w);
  } else {
    w->state |= GW_STATE_CLOSING;
    gwWindowSweep();
  }
  // Top-level windows and their owned chains are both searched. Records that have no platform
  // window do not keep the program running.
  bool anyPlatform = false;
  for (gwWindow* top = gwTk.first; top && !anyPlatform; top = top->nextTopLevel) {
    anyPlatform = top->hwnd != nullptr;
    for (gwWindow* c = top->nextOwned; c && !anyPlatform; c = c->nextOwned) anyPlatform = c->hwnd != nullptr;
  }
  if (!anyPlatform) PostQuitOnce();
}

// Order matters: ask the owner, hide, hand the timers on, mark closing, then destroy. While
// everything is being closed, onClose is not asked and the timers are not handed on.
void OnClose(gwWindow* w) {
  const bool closingAll = (gwTk.quit & kGwClosingAll) != 0;
  if (!closingAll && w->onClose && !w->onClose(w, w->userData)) return;
  // The onClose callback may itself have freed the window.
  if (!gwWindowValid(w)) return;
  gwWindowShowHide(w, 0);
  if (!closingAll && !(gwTk.lastStyleBits & GW_STYLE_MAIN)) {
    // The caret timer follows the keyboard focus. The window that takes it is remembered, so that
    // the poll timer goes to a different one.
    gwWindow* caretTo = nullptr;
    if (gwTk.timerCaret == w) {
      gwTimerStop(kGwTimerCaret);
      gwWindow* focus = gwFocusWindow();
      if (focus && focus != w && !(focus->state & GW_STATE_CLOSING)) {
        gwTimerStart(focus, kGwTimerCaret);
        caretTo = focus;
      }
    }
    if (gwTk.timerPoll == w) {
      gwTimerStop(kGwTimerPoll);
      // The first other top-level window with a platform window takes the poll timer. If none
      // qualifies it stays stopped, and OnActivate starts it again at the next activation.
      for (gwWindow* top = gwTk.first; top; top = top->nextTopLevel) {
        if (top->hwnd && top != w && top != caretTo) {
          gwTimerStart(top, kGwTimerPoll);
          break;
        }
      }
    }
  }
  // Set before the platform window is destroyed, because OnDestroy reads this bit to decide
  // whether the record can be freed directly.
  w->state |= GW_STATE_CLOSING;
  const bool child = (w->style & GW_STYLE_CHILD) && w->owner;
  // Closing the last open top-level window, or one with a main or exclusive style, closes the
  // whole program. From here on kGwClosingAll makes further closes skip their onClose question.
  if (LastTopLevel(w) || (w->style & GW_STYLE_MAIN_MASK)) {
    gwTk.quit |= kGwClosingAll;
    if (child) {
      for (gwWindow* top = gwTk.first; top; top = top->nextTopLevel)
        if (top != w && gwWindowValid(top)) return static_cast<void>(gwWindowClose(nullptr));
      return;
    }
  }
  // Destroying can lead to OnDestroy and free w, so nothing may use w after this. A child window
  // keeps its closing mark instead, which is what gwWindowSweep looks for.
  if (!child && w->hwnd) platDestroyWindow(w->hwnd);
}

void OnSize(gwWindow* w, PlatWnd hwnd, uintptr_t kind) {
  // Minimising keeps the last real client size, so restoring to the same size causes no viewport
  // change or onResize call.
  if (kind == SIZE_MINIMIZED) return;
  PlatRect client;
  if (!platGetClientRect(hwnd, &client)) return;
  const int width = std::max(1, client.right), height = std::max(1, client.bottom);
  if (width != w->clientWidth || height != w->clientHeight) {
    w->clientWidth = width;
    w->clientHeight = height;
    if (gwGLMakeCurrent(w)) {
      glViewport(0, 0, width, height);
      // The software rasteriser reads the drawable size only at a swap: one swap now, so that
      // the next frame is not drawn with the old size.
      platSwapBuffers(w->hdc);
      // Runs with this window's context current and the new size already cached, so the callback
      // may use both.
      if (w->onResize) w->onResize(w);
    }
  }
  if (kind == SIZE_RESTORED || kind == SIZE_MAXIMIZED) gwWindowCacheGeometry(w);
}

// The low word of wParam tells activation from deactivation; lParam is the other window involved.
// An activated window takes a toolkit timer only when nobody holds it.
void OnActivate(gwWindow* w, PlatWnd hwnd, uintptr_t wParam, intptr_t lParam) {
  if ((wParam & 0xFFFF) != WA_INACTIVE) {
    w->state &= ~GW_STATE_INACTIVE;
    if (!gwTk.timerPoll) gwTimerStart(w, kGwTimerPoll);
    if (!gwTk.timerCaret) gwTimerStart(w, kGwTimerCaret);
    if (!Quitting()) gwGLMakeCurrent(w);
    // Coming from a window that is not the toolkit's, a press may have been left unfinished; the
    // posted WM_CANCELMODE clears the button state and cancels it.
    if (!gwWindowFind(reinterpret_cast<PlatWnd>(lParam))) platPostMessage(hwnd, WM_CANCELMODE, 0, 0);
    return;
  }
  w->state |= GW_STATE_INACTIVE;
  // The caret timer stops with the loss of activation, while the poll timer keeps running.
  if (gwTk.timerCaret == w) gwTimerStop(kGwTimerCaret);
  // Releases the context only if it is this window's, so that another window's current context is
  // left alone.
  if (w->hglrc && gwGLSys.getCurrentContext() == w->hglrc) gwGLSys.makeCurrent(w->hdc, nullptr);
}

// Updates the state bits and nothing else; the default procedure, which runs afterwards, does the
// actual change.
void OnSysCommand(gwWindow* w, uintptr_t wParam) {
  const bool child = (w->style & GW_STYLE_CHILD) && w->owner;
  const bool sizeable = (w->style & GW_STYLE_SIZEABLE_RESTORED) != 0;
  // The system uses the low four bits of the command itself, so they are masked off before
  // comparing.
  switch (wParam & 0xFFF0) {
    case SC_MINIMIZE:
      if (child) w->state = (w->state & ~0x1FFu) | GW_STATE_MINIMISED | GW_STATE_SIZEABLE_RESTORED;
      else w->state |= GW_STATE_MINIMISED | (sizeable ? uint32_t{GW_STATE_SIZEABLE_RESTORED} : 0u);
      break;
    case SC_MAXIMIZE:
      if (!child) w->state = (w->state | GW_STATE_MAXIMISED) & ~GW_STATE_SIZEABLE_RESTORED;
      break;
    case SC_RESTORE:
      if (!child) {
        w->state &= ~(GW_STATE_MINIMISED | GW_STATE_MAXIMISED);
        if (sizeable) w->state |= GW_STATE_SIZEABLE_RESTORED;
      }
      break;
    default:
      break;
  }
}

void OnPaint(gwWindow* w, PlatWnd hwnd) {
  platDefWindowProc(hwnd, WM_PAINT, 0, 0);  // the window counts as painted
  // GW_STATE_NO_DRAW includes the closing and not-shown bits, so such windows are marked painted
  // above but not drawn.
  if (Quitting() || (w->state & GW_STATE_NO_DRAW) || !gwGLMakeCurrent(w)) return;
  gwWindowDraw(w);
  platSwapBuffers(w->hdc);
}

void OnDoubleClick(gwWindow* w, PlatWnd hwnd, uint32_t message, intptr_t lParam) {
  // Button states: 1 and 5 are a left and a right press, 2 and 6 the matching double clicks, 0
  // none.
  gwTk.buttonState = message == WM_LBUTTONDBLCLK ? 2 : 6;
  gwWgt* hit = gwPointerDoubleClick(w, lParam);
  if (hit || !gwWindowValid(w) || !(w->style & GW_STYLE_DBLCLICK_MAXIMISE)) return;
  platShowWindow(hwnd, platIsZoomed(hwnd) ? SW_RESTORE : SW_MAXIMIZE);
}

}  // namespace

// ---- Window procedure ----------------------------------------------------------------------

intptr_t gwWindowProc(PlatWnd hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Handled before the window lookup, because these messages act on global hooks and need no
  // window record.
  if (message >= GW_MSG_REFRESH && message <= GW_MSG_NOTIFY) {
    PrivateMessage(message, wParam, lParam);
    return 0;
  }
  if (message == WM_CREATE) return OnCreate(hwnd, lParam);
  gwWindow* w = gwWindowFind(hwnd);
  // Also taken by messages that arrive after OnDestroy has cleared the record's handle.
  if (!w) return platDefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_DESTROY:
      OnDestroy(w);
      return 0;
    case WM_SIZE:
      OnSize(w, hwnd, wParam);
      return 0;
    case WM_ACTIVATE:
      OnActivate(w, hwnd, wParam, lParam);
      return 0;
    case WM_PAINT:
      OnPaint(w, hwnd);
      return 0;
    case WM_CLOSE:
      OnClose(w);
      return 0;
    case WM_SHOWWINDOW:
      if (wParam) w->state &= ~GW_STATE_NOT_SHOWN;
      else w->state |= GW_STATE_NOT_SHOWN;
      break;
    case WM_CANCELMODE:
      gwTk.buttonState = 0;
      gwCancelPress(hwnd);
      break;
    case WM_SETCURSOR:
      // Outside the client area the default procedure picks the cursor, such as the sizing arrows
      // on the frame.
      if ((lParam & 0xFFFF) != HTCLIENT) break;
      platSetCursor(w->cursor);
      return 0;
    case WM_GETMINMAXINFO:
      if (!w->minTrackWidth && !w->minTrackHeight) break;
      reinterpret_cast<PlatMinMaxInfo*>(lParam)->minTrackWidth = w->minTrackWidth;
      reinterpret_cast<PlatMinMaxInfo*>(lParam)->minTrackHeight = w->minTrackHeight;
      return 0;
    case WM_COMPACTING:
    // Nothing is erased, since OpenGL draws the whole client area; erasing first would flicker.
    case WM_ERASEBKGND:
      return 0;
    case WM_DISPLAYCHANGE:
      gwRefreshScreenSize();
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      gwKeyDown(hwnd, wParam, lParam);
      return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      gwKeyUp(hwnd, wParam, lParam);
      return 0;
    case WM_SYSCOMMAND:
      OnSysCommand(w, wParam);
      break;
    case WM_TIMER:
      if (Quitting()) return 0;
      // Ids from 16 up go to the window's own onTimer and are dropped when it has none; lower ids
      // are toolkit timers.
      if (wParam >= kGwTimerWindowFirst) {
        if (w->onTimer) w->onTimer(w, wParam);
      } else {
        gwWindowSys.timerTick(hwnd, wParam);
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      gwTk.buttonState = message == WM_LBUTTONDOWN ? 1 : 5;
      if (!gwPointerDown(hwnd, lParam)) return 0;
      break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      const int pass = gwPointerUp(hwnd, lParam);
      // Cleared after the handler, which can therefore still see which press is ending.
      gwTk.buttonState = 0;
      if (!pass) return 0;
      break;
    }
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
      OnDoubleClick(w, hwnd, message, lParam);
      return 0;
    case WM_MOUSEMOVE:
      if (!gwPointerMove(hwnd, lParam)) return 0;
      break;
    case WM_MOUSEWHEEL:
      if (!gwPointerWheel(hwnd, wParam)) return 0;
      break;
    case WM_ENTERSIZEMOVE:
      w->state |= GW_STATE_SIZE_MOVE;
      break;
    case WM_EXITSIZEMOVE:
      w->state &= ~GW_STATE_SIZE_MOVE;
      // Visits w first, then the chain that starts at its nextOwned. Each window is made current
      // before drawing, because each has its own context.
      for (gwWindow* c = w; c; c = (c == w ? w->nextOwned : c->nextOwned)) {
        if (c->hwnd && gwGLMakeCurrent(c)) {
          gwWindowDraw(c);
          platSwapBuffers(c->hdc);
        }
      }
      gwWindowCacheGeometry(w);
      break;
    case WM_QUERYNEWPALETTE:
      return gwGLRealizePalette(w);
    default:
      break;
  }
  return platDefWindowProc(hwnd, message, wParam, lParam);
}
