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
  gwWgt* f = gwIn.focus;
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
  if (gwWindow* k = Enabled(gwWindowValid(gwIn.keyWindow))) return k;
  return PointerOrReceiving(hwnd);
}

// A key filter or handler of the pressed widget: true when it took the key.
bool OfferPressed(gwWindow* window, gwWgtKeyFn gwWgt::*which) {
  gwWgt* p = gwWgtValid(gwIn.pressed);
  if (!p || p->window != window || !GwUsable(p)) return false;
  gwWgtKeyFn fn = p->*which;
  if (!fn) return false;
  int r;
  {
    gwCallbackMark mark(window);
    r = fn(p, &gwIn.keyDown, p->userData);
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
  gwIn.keyDown = ev;
  gwIn.hotKeyWidget = nullptr;
  gwWindow* kw = KeyWindow(hwnd, true);
  if (!kw) return;
  gwIn.keyWindow = kw;
  if (kw->closeKey && ev.code == kw->closeKey) {
    gwInputSys.sendMessage(kw->hwnd, WM_CLOSE, 0, 0);
    return;
  }
  if (gwWgt* f = UsableFocus()) {
    if (ev.character) {
      gwEditCharacter(f, &gwIn.keyDown);
      // Escape ends the edit and goes on to the hot keys.
      if (ev.character != 27) return;
    } else if (gwEditNavigate(f, &gwIn.keyDown)) {
      return;
    }
  }
  if (!gwWindowValid(kw)) return;
  if (OfferPressed(kw, &gwWgt::keyFilter) || !gwWindowValid(kw)) return;
  if (kw->onKeyDown) {
    int taken;
    {
      gwCallbackMark mark(kw);
      taken = kw->onKeyDown(kw, &gwIn.keyDown);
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
  gwIn.keyUp = up;
  gwKeyEvent& down = gwIn.keyDown;
  down.code = (down.code & ~GW_KEY_MODIFIERS) | gwKeyModifiers();
  if (up.character && up.character == down.character) {
    down.character = 0;
    down.code &= ~GW_KEY_CHAR_MASK;
  }
  if (GwKeyNumber(up.code) && GwKeyNumber(up.code) == GwKeyNumber(down.code)) down.code &= ~GW_KEY_NUMBER_MASK;
  gwIn.keyWindow = down.code ? kw : nullptr;
  if (kw && !gwIn.focus && kw->onKeyUp) {
    int taken;
    {
      gwCallbackMark mark(kw);
      taken = kw->onKeyUp(kw, &gwIn.keyUp);
    }
    if (taken) return;
  }
  gwWgt* h = gwWgtValid(gwIn.hotKeyWidget);
  gwIn.hotKeyWidget = nullptr;
  if (!h || !h->pressed || !h->enabled || !(h->flags & GW_FLAG_ACTION_ON_RELEASE)) return;
  if (!(h->flags & GW_FLAG_STICKY)) h->pressed = 0;
  if (!(h->flags & GW_FLAG_OUTSIDE_LAYOUT) && !gwRunAction(h)) return;
  gwInputRedraw(h);
}
