// input_keys.cpp - the keyboard dispatch: the key window, its close key, the field being
// edited, the pressed widget's key filter and handler, the window's key hooks, and the hot
// keys of the window and the windows around it; the key release with the widget a hot key
// pressed.
#include "gw/edit.h"
#include "gw/glcontext.h"
#include "gw/input_internal.h"
#include "gw/redraw.h"

namespace {

constexpr uint32_t kSkipHotKeyStyles = 0x1800;  // child windows with these keep their hot keys

gwWgt* UsableFocus() {
  gwWgt* f = gwTk.input.focus;
  return f && GwUsable(f) && f->window && f->window->hwnd ? f : nullptr;
}

// A disabled window (one behind a modal window) takes no keys: its key releases never came.
gwWindow* Enabled(gwWindow* w) { return w && w->hwnd && platIsWindowEnabled(w->hwnd) ? w : nullptr; }

// The window under the pointer, else the receiving window.
gwWindow* PointerOrReceiving(PlatWnd hwnd) {
  int x, y;
  gwWindow* w = nullptr;
  if (gwInputSys.getCursorPos(&x, &y)) w = Enabled(gwWindowFind(gwInputSys.windowFromPoint(x, y)));
  return w ? w : gwWindowFind(hwnd);
}

gwWindow* KeyWindow(PlatWnd hwnd, bool withFocus) {
  if (withFocus)
    if (gwWgt* f = UsableFocus()) return f->window;
  if (gwWindow* k = Enabled(gwWindowValid(gwTk.input.keyWindow))) return k;
  return PointerOrReceiving(hwnd);
}

// A key filter or handler of the pressed widget: true when it took the key.
bool OfferPressed(gwWindow* window, gwWgtKeyFn gwWgt::*which) {
  gwWgt* p = gwWgtValid(gwTk.input.pressed);
  if (!p || p->window != window || !GwUsable(p)) return false;
  gwWgtKeyFn fn = p->*which;
  if (!fn) return false;
  int r;
  {
    gwCallbackMark mark(window);
    r = fn(p, &gwTk.input.keyDown, p->userData);
  }
  if (r == 2 && gwWgtValid(p)) gwInputRedraw(p);
  return r == 1 || r == 2;
}

bool HotKeysAround(gwWindow* w) {
  if ((w->style & GW_STYLE_CHILD) && w->owner) {
    gwWindow* owner = w->owner;
    if (gwWindowHotKeys(owner)) return true;
    for (gwWindow* c = owner->nextOwned; c; c = c->nextOwned)
      if (c != w && !(c->style & kSkipHotKeyStyles) && gwWindowHotKeys(c)) return true;
    return false;
  }
  for (gwWindow* c = w->nextOwned; c; c = c->nextOwned)
    if (!(c->style & kSkipHotKeyStyles) && gwWindowHotKeys(c)) return true;
  return false;
}

}  // namespace

void gwKeyDown(PlatWnd hwnd, uintptr_t wParam, intptr_t lParam) {
  gwKeyEvent ev;
  if (!gwKeyTranslateDown(&ev, static_cast<uint32_t>(wParam), lParam)) return;
  gwTk.input.keyDown = ev;
  gwTk.input.hotKeyWidget = nullptr;
  gwWindow* kw = KeyWindow(hwnd, true);
  if (!kw) return;
  gwTk.input.keyWindow = kw;
  if (kw->closeKey && ev.code == kw->closeKey) {
    gwInputSys.sendMessage(kw->hwnd, WM_CLOSE, 0, 0);
    return;
  }
  if (gwWgt* f = UsableFocus()) {
    if (ev.character) {
      gwEditCharacter(f, &gwTk.input.keyDown);
      // Escape ends the edit and goes on to the hot keys.
      if (ev.character != 27) return;
    } else if (gwEditNavigate(f, &gwTk.input.keyDown)) {
      return;
    }
  }
  if (!gwWindowValid(kw)) return;
  if (OfferPressed(kw, &gwWgt::keyFilter) || !gwWindowValid(kw)) return;
  if (kw->onKeyDown) {
    int taken;
    {
      gwCallbackMark mark(kw);
      taken = kw->onKeyDown(kw, &gwTk.input.keyDown);
    }
    if (taken || !gwWindowValid(kw)) return;
  }
  if (OfferPressed(kw, &gwWgt::keyHandler) || !gwWindowValid(kw)) return;
  if (gwWindowHotKeys(kw) || !gwWindowValid(kw)) return;
  if (HotKeysAround(kw) || !gwWindowValid(kw)) return;
  gwGLMakeCurrent(kw);
}

void gwKeyUp(PlatWnd hwnd, uintptr_t wParam, intptr_t lParam) {
  gwWindow* kw = KeyWindow(hwnd, false);
  gwKeyEvent up;
  gwKeyTranslateUp(&up, static_cast<uint32_t>(wParam), lParam);
  gwTk.input.keyUp = up;
  gwKeyEvent& down = gwTk.input.keyDown;
  down.code = (down.code & ~GW_KEY_MODIFIERS) | gwKeyModifiers();
  if (up.character && up.character == down.character) {
    down.character = 0;
    down.code &= ~GW_KEY_CHAR_MASK;
  }
  if (GwKeyNumber(up.code) && GwKeyNumber(up.code) == GwKeyNumber(down.code)) down.code &= ~GW_KEY_NUMBER_MASK;
  gwTk.input.keyWindow = down.code ? kw : nullptr;
  if (kw && !gwTk.input.focus && kw->onKeyUp) {
    int taken;
    {
      gwCallbackMark mark(kw);
      taken = kw->onKeyUp(kw, &gwTk.input.keyUp);
    }
    if (taken) return;
  }
  gwWgt* h = gwWgtValid(gwTk.input.hotKeyWidget);
  gwTk.input.hotKeyWidget = nullptr;
  if (!h || !h->pressed) return;
  const bool acts = h->enabled && (h->flags & GW_FLAG_ACTION_ON_RELEASE);
  // The key's release is the pointer's: whatever runs on it, a widget that does not toggle
  // comes up again.
  if (!acts && (h->flags & GW_FLAG_STICKY)) return;
  if (!(h->flags & GW_FLAG_STICKY)) h->pressed = 0;
  if (acts && !(h->flags & GW_FLAG_OUTSIDE_LAYOUT) && !gwRunAction(h)) return;
  gwInputRedraw(h);
}
