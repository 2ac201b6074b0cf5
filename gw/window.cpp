// window.cpp - toolkit windows: the window tree, creation of the record and of its platform
// window from the toolkit style, showing and hiding, resizing and fitting, title, background,
// style, lookup and validation, closing and freeing, and the frame drawing.
//
// Index: globals | tree and lookup | platform window | create | show, hide | resize, fit |
//        title, background, style | close, free | draw
#include <algorithm>
#include <vector>

#include <GL/gl.h>

#include "Common/clib/common_lib.h"

#include "gw/layout.h"
#include "gw/redraw.h"
#include "gw/render.h"
#include "gw/theme.h"
#include "gw/toolkit.h"
#include "gw/widget.h"
#include "gw/window_calls.h"
#include "gw/window_internal.h"

// ---- Globals -------------------------------------------------------------------------------

gwWindow* gwFirstWindow() { return gwTk.first; }
gwWindow* gwCurrentWindow() { return gwTk.current; }
void gwSetCurrentWindow(gwWindow* window) { gwTk.current = window; }
PlatCursor gwStandardCursor(int index) { return index >= 0 && index < 4 ? gwTk.cursors[index] : 0; }
int gwScreenWidth() { return gwTk.screenWidth; }
int gwScreenHeight() { return gwTk.screenHeight; }

void gwRefreshScreenSize() {
  gwTk.screenWidth = platScreenWidth();
  gwTk.screenHeight = platScreenHeight();
}

const gwWindowSysCalls kGwWindowSysDefault = {
    .layoutExtent = gwWindowExtent,
    .timerTick = gwTimerTick,
};

gwWindowSysCalls gwWindowSys = kGwWindowSysDefault;

void gwWindowSysRestore() { gwWindowSys = kGwWindowSysDefault; }

namespace {

// The shade set of the very first window the toolkit makes.
constexpr uint32_t kFirstWindowShades = 0x045A6262;

// ---- Tree and lookup -----------------------------------------------------------------------

bool InTree(const gwWindow* window) {
  for (gwWindow* top = gwTk.first; top; top = top->nextTopLevel) {
    if (top == window) return true;
    for (gwWindow* c = top->nextOwned; c; c = c->nextOwned)
      if (c == window) return true;
  }
  return false;
}

bool IsChild(const gwWindow* w) { return w->owner != nullptr; }

void Link(gwWindow* w, gwWindow* owner) {
  if (owner && (w->style & GW_STYLE_CHILD)) {
    gwWindow** slot = &owner->nextOwned;
    while (*slot) slot = &(*slot)->nextOwned;
    *slot = w;
    w->owner = owner;
    return;
  }
  gwWindow** slot = &gwTk.first;
  while (*slot) slot = &(*slot)->nextTopLevel;
  *slot = w;
  if (owner) w->topOwner = owner->topOwner ? owner->topOwner : owner;
}

void Unlink(gwWindow* w) {
  if (w->owner) {
    for (gwWindow** slot = &w->owner->nextOwned; *slot; slot = &(*slot)->nextOwned) {
      if (*slot == w) {
        *slot = w->nextOwned;
        break;
      }
    }
  } else {
    for (gwWindow** slot = &gwTk.first; *slot; slot = &(*slot)->nextTopLevel) {
      if (*slot == w) {
        *slot = w->nextTopLevel;
        break;
      }
    }
  }
  w->nextOwned = w->nextTopLevel = nullptr;
  for (gwWindow* top = gwTk.first; top; top = top->nextTopLevel)
    if (top->topOwner == w) top->topOwner = nullptr;
}

// A frame-free window of one client pixel: the frame size of the style.
void FrameOfOnePixel(uint32_t platStyle, int* fw, int* fh) {
  PlatRect r{0, 0, 1, 1};
  platAdjustWindowRect(&r, platStyle);
  *fw = r.right - r.left;
  *fh = r.bottom - r.top;
}

// Toolkit bits derived from platform style bits (style word with bit 0x80000000).
uint32_t ToolkitBitsFrom(uint32_t ws) {
  uint32_t st = 0;
  if (ws & WS_MINIMIZEBOX) st |= GW_STYLE_MINIMISE_BOX;
  if (ws & WS_MAXIMIZEBOX) st |= GW_STYLE_MAXIMISE_BOX;
  if (ws & WS_SYSMENU) st |= GW_STYLE_SYSMENU;
  if (ws & WS_DLGFRAME) st |= GW_STYLE_DIALOG_FRAME;
  if (ws & WS_BORDER) st |= GW_STYLE_THIN_BORDER;
  if (ws & WS_VSCROLL) st |= GW_STYLE_VSCROLL;
  if (ws & WS_HSCROLL) st |= GW_STYLE_HSCROLL;
  if (ws & WS_THICKFRAME) st |= GW_STYLE_SIZING_FRAME;
  if (ws & WS_DISABLED) st |= GW_STYLE_DISABLED;
  if (ws & WS_CHILD) st |= GW_STYLE_CHILD;
  if (ws & WS_MAXIMIZE) st |= GW_STYLE_START_MAXIMISED;
  if (ws & WS_MINIMIZE) st |= GW_STYLE_START_MINIMISED;
  return st;
}

}  // namespace

gwWindow* gwWindowFind(PlatWnd hwnd) {
  if (!hwnd) return nullptr;
  if (gwTk.lastFound && gwTk.live.count(gwTk.lastFound) && gwTk.lastFound->hwnd == hwnd)
    return gwTk.lastFound;
  for (gwWindow* top = gwTk.first; top; top = top->nextTopLevel) {
    if (top->hwnd == hwnd) return gwTk.lastFound = top;
    for (gwWindow* c = top->nextOwned; c; c = c->nextOwned)
      if (c->hwnd == hwnd) return gwTk.lastFound = c;
  }
  return nullptr;
}

void gwWindowEach(void (*fn)(gwWindow* window, void* user), void* user) {
  for (gwWindow* top = gwTk.first; top; top = top->nextTopLevel) {
    fn(top, user);
    for (gwWindow* c = top->nextOwned; c; c = c->nextOwned) fn(c, user);
  }
}

gwWindow* gwWindowValid(gwWindow* window) {
  // The live set is asked first, so that a freed record is never read.
  if (!window || !gwTk.live.count(window) || window->tag != kGwWindowTag) return nullptr;
  return InTree(window) ? window : nullptr;
}

void gwWindowCacheGeometry(gwWindow* w) {
  PlatRect outer, client;
  if (!platGetWindowRect(w->hwnd, &outer) || !platGetClientRect(w->hwnd, &client)) return;
  w->x = outer.left;
  w->y = outer.top;
  w->outerWidth = std::max(1, outer.right - outer.left);
  w->outerHeight = std::max(1, outer.bottom - outer.top);
  w->clientWidth = std::max(1, client.right);
  w->clientHeight = std::max(1, client.bottom);
}

// ---- Platform window -----------------------------------------------------------------------

bool gwWindowCreatePlatform(gwWindow* w, const char* title) {
  w->state &= ~GW_STATE_CREATE_CLEAR;
  const gwWindow* ownerWindow = w->owner ? w->owner : w->topOwner;
  PlatWnd ownerHwnd = ownerWindow ? ownerWindow->hwnd : nullptr;
  uint32_t st = w->style;
  uint32_t ws = 0;
  if (st & GW_STYLE_PLATFORM) {
    ws = st & 0x7FFFFFFF;
    // The toolkit bits come from the platform word through the table alone: its own bits
    // 0x80000..0x400000 are WS_SYSMENU, WS_HSCROLL, WS_VSCROLL and WS_DLGFRAME there.
    st = ToolkitBitsFrom(ws);
  } else {
    if (st & (GW_STYLE_MINIMISE_BOX | GW_STYLE_MAXIMISE_BOX)) {
      ws |= WS_BORDER | WS_SYSMENU;
      st |= GW_STYLE_DIALOG_FRAME;
    }
    if (st & GW_STYLE_MINIMISE_BOX) ws |= WS_MINIMIZEBOX;
    if (st & GW_STYLE_MAXIMISE_BOX) ws |= WS_MAXIMIZEBOX;
    if (st & GW_STYLE_SYSMENU) ws |= WS_SYSMENU;
    ws |= (st & GW_STYLE_DIALOG_FRAME) ? WS_DLGFRAME : WS_POPUP;
    if (st & GW_STYLE_THIN_BORDER) ws |= WS_BORDER;
    if (st & GW_STYLE_VSCROLL) ws |= WS_VSCROLL | WS_THICKFRAME;
    if (st & GW_STYLE_HSCROLL) ws |= WS_HSCROLL | WS_THICKFRAME;
    if (st & GW_STYLE_SIZING_FRAME) ws |= WS_THICKFRAME;
    if (st & GW_STYLE_DISABLED) ws |= WS_DISABLED;
  }
  if (!ownerHwnd) {
    ws |= WS_CLIPCHILDREN;
    st &= ~GW_STYLE_CHILD;
  } else if (st & GW_STYLE_CHILD) {
    // Child windows stay top-level platform windows, owned by (transient for) their owner.
    ws = (ws & ~(WS_POPUP | WS_CHILD)) | WS_CHILD | WS_CLIPSIBLINGS;
  } else {
    ws |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  }
  const bool child = (st & GW_STYLE_CHILD) != 0;
  if (!(st & (GW_STYLE_DIALOG_FRAME | GW_STYLE_CHILD))) st |= GW_STYLE_SIZEABLE_RESTORED;
  if (st & GW_STYLE_SIZEABLE_RESTORED) w->state |= GW_STATE_SIZEABLE_RESTORED;
  else if (child) w->state |= GW_STATE_CHILD_MAXIMISED;
  if ((st & GW_STYLE_START_MAXIMISED) || (w->state & GW_STATE_MAXIMISED)) {
    ws |= WS_MAXIMIZE;
    if (child) {
      w->state |= GW_STATE_CHILD_MAXIMISED;
      if (!(st & GW_STYLE_DIALOG_FRAME)) w->state |= GW_STATE_CHILD_STARTED_MAXIMISED;
    }
  }
  if ((st & GW_STYLE_START_MINIMISED) || (w->state & GW_STATE_MINIMISED)) {
    ws |= WS_MINIMIZE;
    if (ownerHwnd && !(st & GW_STYLE_DIALOG_FRAME)) w->state |= GW_STATE_OWNED_STARTED_MINIMISED;
  }
  if (!ownerHwnd && !(st & GW_STYLE_CAPTION_BITS) && !w->closeKey) st |= GW_STYLE_ESCAPE_CLOSES;
  if (st & GW_STYLE_ESCAPE_CLOSES) w->closeKey = kGwKeyEscape;
  if (st & GW_STYLE_EXCLUSIVE) {
    if (gwTk.exclusiveGiven) st &= ~GW_STYLE_EXCLUSIVE;
    gwTk.exclusiveGiven = true;
  }
  w->style = st;

  int fw, fh;
  FrameOfOnePixel(ws, &fw, &fh);
  if (w->outerWidth < fw) {
    w->outerWidth = fw;
    w->clientWidth = 1;
  }
  if (w->outerHeight < fh) {
    w->outerHeight = fh;
    w->clientHeight = 1;
  }
  if (w->x >= gwTk.screenWidth) w->x = gwTk.screenWidth - w->outerWidth;
  if (w->y >= gwTk.screenHeight) w->y = gwTk.screenHeight - w->outerHeight;

  PlatWindowDesc desc{};
  desc.x = w->x;
  desc.y = w->y;
  desc.width = w->outerWidth;
  desc.height = w->outerHeight;
  desc.title = title;
  desc.style = ws;
  desc.exStyle = ownerHwnd ? (WS_EX_TOOLWINDOW | WS_EX_NOPARENTNOTIFY) : WS_EX_NOPARENTNOTIFY;
  desc.owner = ownerHwnd;
  desc.proc = gwWindowProc;
  desc.createParam = w;
  PlatWnd hwnd = platCreateWindow(&desc);
  if (!hwnd || !w->hdc || w->hwnd != hwnd) {
    if (hwnd) {
      w->hwnd = nullptr;
      platDestroyWindow(hwnd);
    }
    w->hwnd = nullptr;
    w->hdc = nullptr;
    return false;
  }
  // Minimum tracking size, per axis: the frame of a one-pixel client when that exceeds 10
  // pixels; otherwise 10, or half the outer size of a window smaller than that.
  auto minTrack = [](int frame, int outer) {
    if (frame > 10) return frame;
    if (outer >= 10) return 10;
    return outer / 2 ? outer / 2 : outer;
  };
  w->minTrackWidth = minTrack(fw, w->outerWidth);
  w->minTrackHeight = minTrack(fh, w->outerHeight);
  platUpdateSizeHints(hwnd);
  return true;
}

// ---- Create --------------------------------------------------------------------------------

gwWindow* gwWindowCreate(int32_t x, int32_t y, int32_t width, int32_t height, gwWindow* owner,
                         void* userData, uint32_t style) {
  if (!gwTk.api) return nullptr;
  if (owner && !gwWindowValid(owner)) return nullptr;
  gwWindow* w = new (std::nothrow) gwWindow{};
  if (!w) {
    ReportError("gwWindowCreate", CLIB_ERR_ALLOC);
    return nullptr;
  }
  w->tag = kGwWindowTag;
  w->x = w->restoreX = x;
  w->y = w->restoreY = y;
  w->clientWidth = w->outerWidth = std::max(1, width);
  w->clientHeight = w->outerHeight = std::max(1, height);
  w->state = GW_STATE_HIDDEN;
  w->clearColor = 0xFF000000;
  w->style = style;
  gwTk.live.insert(w);
  const bool firstEver = gwTk.first == nullptr;
  Link(w, owner);
  if (firstEver) gwShadeSetBase(w, kFirstWindowShades);
  gwTk.current = w;
  gwThemeApply(w);
  gwWindowLayoutCreate(w);
  gwWindowInsertionReset(w);
  w->userData = userData;
  gwWindowCreatePlatform(w, nullptr);
  return w;
}

// ---- Show, hide ----------------------------------------------------------------------------

int gwWindowShow(gwWindow* window, const char* title, uint32_t style) {
  gwWindow* w = gwWindowValid(window);
  if (!w) return 0;
  if (!w->hwnd && (style & GW_STYLE_CREATE_NOW)) {
    if (style & ~GW_STYLE_CREATE_NOW) w->style = style & ~GW_STYLE_CREATE_NOW;
    if (!(w->style & GW_STYLE_STATIC_LAYOUT)) gwWindowLayoutCreate(w);
    if (!(w->style & GW_STYLE_NO_INSERTION)) gwWindowInsertionReset(w);
    if (!gwWindowCreatePlatform(w, title)) return 0;
  }
  if (!w->hwnd) return 0;
  gwWindowLayoutFinish(w);
  // Every top-level window fits, owned ones too; only child windows (owner set) keep their size.
  if ((w->style & GW_STYLE_FIT) && !w->owner) gwWindowFitContent(w, 0);
  if (w->style & GW_STYLE_STATIC_LAYOUT) gwWindowLayoutFree(w);
  if (w->style & GW_STYLE_NO_INSERTION) gwWindowInsertionFree(w);
  if (title) gwWindowSetTitle(w, title);
  if ((style | w->style) & GW_STYLE_SHOWN) gwWindowShowHide(w, 1);
  return 1;
}

void gwWindowShowHide(gwWindow* window, int show) {
  gwWindow* w = gwWindowValid(window);
  if (!w || !w->hwnd) return;
  const bool visible = platIsWindowVisible(w->hwnd);
  const bool hidden = (w->state & GW_STATE_HIDDEN) != 0;
  if (visible == (show != 0) && visible != hidden) return;
  if (show) {
    w->style |= GW_STYLE_SHOWN;
    w->state &= ~GW_STATE_HIDDEN;
    if (!IsChild(w)) {
      for (gwWindow* c = w->nextOwned; c; c = c->nextOwned) {
        if (!(c->style & GW_STYLE_SHOWN)) continue;
        c->state &= ~GW_STATE_HIDDEN;
        if (c->hwnd) platShowWindow(c->hwnd, SW_SHOWNORMAL);
      }
    } else if (w->owner->state & GW_STATE_HIDDEN) {
      w->state |= GW_STATE_HIDDEN;
    }
    platSetCursor(w->cursor);
    platShowWindow(w->hwnd, SW_SHOWNORMAL);
    platInvalidate(w->hwnd);
    platUpdateWindow(w->hwnd);
  } else {
    w->state |= GW_STATE_HIDDEN;
    w->style &= ~GW_STYLE_SHOWN;
    if (!IsChild(w)) {
      for (gwWindow* c = w->nextOwned; c; c = c->nextOwned) {
        c->state |= GW_STATE_HIDDEN;
        if (c->hwnd) platShowWindow(c->hwnd, SW_HIDE);
      }
    }
    platShowWindow(w->hwnd, SW_HIDE);
  }
}

// ---- Resize, fit ---------------------------------------------------------------------------

int gwWindowResize(gwWindow* window, int32_t cw, int32_t ch, const int* position) {
  gwWindow* w = gwWindowValid(window);
  if (!w || !w->hwnd || cw < 0 || ch < 0) return 0;
  if (position && (position[0] < 0 || position[1] < 0)) return 0;
  const uint32_t quiet = SWP_NOACTIVATE | SWP_NOCOPYBITS | SWP_NOSENDCHANGING;
  const bool sameSize = (cw == 0 && ch == 0) || (cw == w->clientWidth && ch == w->clientHeight);
  bool ok;
  if (sameSize) {
    if (!position) return 1;
    const int x = std::min(position[0], gwTk.screenWidth - 10);
    const int y = std::min(position[1], gwTk.screenHeight - 10);
    ok = platSetWindowPos(w->hwnd, x, y, 0, 0, SWP_NOSIZE | quiet);
  } else {
    PlatRect outer, client;
    platGetWindowRect(w->hwnd, &outer);
    platGetClientRect(w->hwnd, &client);
    int ow = cw + (outer.right - outer.left) - client.right;
    int oh = ch + (outer.bottom - outer.top) - client.bottom;
    ow = std::min(ow, gwTk.screenWidth);
    oh = std::min(oh, gwTk.screenHeight);
    if (!position) {
      ok = platSetWindowPos(w->hwnd, 0, 0, ow, oh,
                            SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER | quiet);
    } else {
      const int x = std::max(0, std::min(position[0], gwTk.screenWidth - ow));
      const int y = std::max(0, std::min(position[1], gwTk.screenHeight - oh));
      ok = platSetWindowPos(w->hwnd, x, y, ow, oh, SWP_NOZORDER | SWP_NOOWNERZORDER | quiet);
    }
  }
  if (!ok) return 0;
  gwWindowCacheGeometry(w);
  return 1;
}

void gwWindowFitContent(gwWindow* window, int visibleOnly) {
  gwWindow* w = gwWindowValid(window);
  int32_t width = 0, height = 0;
  if (!w || !gwWindowSys.layoutExtent(w, visibleOnly, &width, &height)) return;
  width += 3;
  height += 3;
  if (width <= 96) width = 100;
  if (height < 7) height = 10;
  gwWindowResize(w, width, height, nullptr);
}

// ---- Title, background, style --------------------------------------------------------------

void gwWindowSetTitle(gwWindow* window, const char* text) {
  gwWindow* w = gwWindowValid(window);
  if (w && w->hwnd && text) platSetWindowText(w->hwnd, text);
}

namespace {

// Calls the window's background painter; a painter that throws leaves the frame cleared.
void GuardedBackground(gwWindow* w) {
  try {
    if (w->backgroundFn) w->backgroundFn(w);
  } catch (...) {
    ReportError("gwWindowDraw", CLIB_ERR_EXCEPTION);
  }
}

// A relative colour word: each 7-bit field added to the base (nibble 0xF) or subtracted from
// it (0xE); bit 7 of a field's byte turns the field negative.
uint32_t ApplyRelative(uint32_t base, uint32_t word) {
  const bool subtract = ((word >> 24) & 0xF) == 0xE;
  uint32_t out = base & 0xFF000000;
  for (int shift = 0; shift <= 16; shift += 8) {
    int delta = static_cast<int>((word >> shift) & 0x7F);
    if ((word >> shift) & 0x80) delta = -delta;
    if (subtract) delta = -delta;
    const int v = std::clamp(static_cast<int>((base >> shift) & 0x7F) + delta, 0, 127);
    out |= static_cast<uint32_t>(v) << shift;
  }
  return out;
}

}  // namespace

uint32_t gwWindowSetBackground(gwWindow* window, gwWindowFn backgroundFn, uint32_t word) {
  gwWindow* w = window ? gwWindowValid(window) : gwWindowValid(gwTk.current);
  if (!w) return 0;
  w->backgroundFn = backgroundFn ? backgroundFn : gwDrawWindowBackground;
  w->drawBackground = w->backgroundFn ? GuardedBackground : nullptr;
  const uint32_t shade = (word >> 24) & 0xF;
  const uint32_t paletteSlot = word >> 28;
  uint32_t color;
  if (word >= 0x70000000) color = gwTk.defaultBackground;
  else if (paletteSlot == 0 && (shade == 0xE || shade == 0xF)) color = ApplyRelative(gwTk.defaultBackground, word);
  else if (paletteSlot != 0) color = (w->palette[paletteSlot - 1] & 0x007F7F7F) | (word & 0x0F000000);
  else color = word;
  gwTk.defaultBackground = (gwTk.defaultBackground & 0xFF000000) | (color & 0x007F7F7F);
  gwWindowSetSchemeColor(w, color);
  return color;
}

void gwWindowSetStyle(gwWindow* window, uint32_t bits) {
  gwWindow* w = window ? gwWindowValid(window) : gwWindowValid(gwTk.current);
  if (!w) return;
  if (bits & GW_STYLE_PLATFORM) bits = gwTk.lastStyleBits;
  else gwTk.lastStyleBits = bits;
  if (bits & GW_STYLE_EXCLUSIVE) {
    for (gwWindow* top = gwTk.first; top; top = top->nextTopLevel)
      if (top != w) top->style &= ~GW_STYLE_EXCLUSIVE;
    if (w->owner || w->topOwner) bits &= ~GW_STYLE_EXCLUSIVE;
  }
  w->style |= bits;
  if (bits & GW_STYLE_ESCAPE_CLOSES) w->closeKey = kGwKeyEscape;
}

// ---- Close, free ---------------------------------------------------------------------------

namespace {

int CloseOne(gwWindow* w) {
  if (!w->hwnd || (gwTk.quit & kGwQuitting) || (w->state & GW_STATE_CLOSING)) {
    gwWindowFree(w);
    return 1;
  }
  platSendMessage(w->hwnd, WM_CLOSE, 0, 0);
  return 1;
}

}  // namespace

int gwWindowClose(gwWindow* window) {
  if (window) {
    gwWindow* w = gwWindowValid(window);
    return w ? CloseOne(w) : 0;
  }
  gwTk.quit |= kGwClosingAll;
  std::vector<gwWindow*> order;
  for (gwWindow* top = gwTk.first; top; top = top->nextTopLevel) {
    for (gwWindow* c = top->nextOwned; c; c = c->nextOwned) order.push_back(c);
    order.push_back(top);
  }
  for (gwWindow* w : order)
    if (gwWindowValid(w) && !(w->state & GW_STATE_CLOSING)) CloseOne(w);
  return 1;
}

void gwWindowFree(gwWindow* window) {
  gwWindow* w = gwWindowValid(window);
  if (!w) return;
  if (w->state & GW_STATE_IN_CALLBACK) {
    w->state |= GW_STATE_CLOSING;
    return;
  }
  if (!w->owner) {
    while (w->nextOwned) {
      gwWindow* c = w->nextOwned;
      c->state &= ~GW_STATE_IN_CALLBACK;
      gwWindowFree(c);
    }
  }
  Unlink(w);
  if (gwTk.lastFound == w) gwTk.lastFound = nullptr;
  if (gwTk.current == w) gwTk.current = nullptr;
  if (gwTk.timerPoll == w) gwTimerStop(kGwTimerPoll);
  if (gwTk.timerCaret == w) gwTimerStop(kGwTimerCaret);
  gwInputForgetWindow(w);
  if (w->onDestroy) w->onDestroy(w, w->userData);
  gwWindowInsertionFree(w);
  gwWindowWidgetsFree(w);
  gwWindowLayoutFree(w);
  gwWindowFontRelease(w);
  if (w->hPalette) platDeletePalette(w->hPalette);
  gwGLDeleteContext(w);
  PlatWnd hwnd = w->hwnd;
  w->hwnd = nullptr;
  if (hwnd) {
    // The record goes away with its platform window; WM_DESTROY then finds no record.
    platReleaseDC(hwnd, w->hdc);
    platDestroyWindow(hwnd);
  }
  w->hdc = nullptr;
  w->tag = 0;
  gwTk.live.erase(w);
  delete w;
  gwWindowSweep();
}

void gwWindowSweep() {
  for (gwWindow* top = gwTk.first; top; top = top->nextTopLevel) {
    for (gwWindow* c = top->nextOwned; c;) {
      gwWindow* next = c->nextOwned;
      if ((c->state & GW_STATE_CLOSING) && !(c->state & GW_STATE_IN_CALLBACK)) {
        gwWindowFree(c);
        return gwWindowSweep();  // the chain changed under us
      }
      c = next;
    }
  }
}

void gwWindowFreeAll() {
  while (gwTk.first) {
    gwWindow* w = gwTk.first;
    w->state &= ~GW_STATE_IN_CALLBACK;
    gwWindowFree(w);
  }
}

// ---- Draw ----------------------------------------------------------------------------------

void gwWindowDraw(gwWindow* window) {
  gwWindow* w = gwWindowValid(window);
  if (!w || (w->state & GW_STATE_NO_DRAW)) return;
  w->redrawState = 0;
  if (w->drawBackground) w->drawBackground(w);
  else glClear(GL_COLOR_BUFFER_BIT);
  gwWindowDrawRows(w);
}
