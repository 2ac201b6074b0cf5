// x11_window.cpp - platform windows on X11: creation and destruction, placement, showing and
// hiding, enabling, titles, decorations from the style bits, size hints, the transient owner,
// cursors, the pointer position and capture, the program icon.
//
// Index: records and lookup | creation | destruction | placement | show, enable, title |
//        pointer and cursors | program icon
#include <X11/Xatom.h>
#include <X11/cursorfont.h>

#include <algorithm>
#include <vector>

#include "plat/cp1251.h"
#include "plat/x11/x11_internal.h"

namespace {

// Keeps a PlatWindow record for each window and pushes changes in it to the X server.
// platCreateWindow registers the record, lets the window procedure answer WM_GETMINMAXINFO and
// WM_CREATE, then makes the X window if the procedure has not; platDestroyWindow undoes this in
// reverse. The x, y, width and height of a record describe the client area, and the frame fields
// hold the window manager's borders around it. A window procedure may destroy its own window, so
// code that goes on using a record after calling one must ask X11Live again.
constexpr long kEventMask = ExposureMask | StructureNotifyMask | FocusChangeMask | KeyPressMask |
                            KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                            PointerMotionMask | EnterWindowMask | LeaveWindowMask |
                            PropertyChangeMask;

// _MOTIF_WM_HINTS record: flags, functions, decorations, input mode, status.
enum : unsigned long { kMwmHintsFunctions = 1, kMwmHintsDecorations = 2 };
// Bits of the functions field. Bit 1, left out here, would turn the meaning round to "all except
// those listed"; the same holds for the decorations below.
enum : unsigned long {
  kMwmFuncResize = 2, kMwmFuncMove = 4, kMwmFuncMinimize = 8, kMwmFuncMaximize = 16,
  kMwmFuncClose = 32,
};
enum : unsigned long {
  kMwmDecorBorder = 2, kMwmDecorResizeH = 4, kMwmDecorTitle = 8, kMwmDecorMenu = 16,
  kMwmDecorMinimize = 32, kMwmDecorMaximize = 64,
};

// The sizing frame bit decides both the resize handles and whether the size hints pin the window,
// so the two cannot disagree.
bool Sizeable(uint32_t style) { return (style & WS_THICKFRAME) != 0; }

// Declared early because platSetWindowPos calls it ahead of its definition.
void MoveResize(X11State& s, PlatWindow* w, int x, int y, uint32_t flags);

// Decorations and window-manager functions that the style bits ask for.
void SetDecorations(X11State& s, PlatWindow* w) {
  // Moving and closing are granted whatever the style says; the other functions need their bits.
  unsigned long decor = 0, func = kMwmFuncMove | kMwmFuncClose;
  const uint32_t st = w->style;
  if (st & (WS_BORDER | WS_DLGFRAME)) decor |= kMwmDecorBorder;
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, hence the comparison with the whole
  // mask. WS_BORDER alone gives a border and no title.
  if ((st & WS_CAPTION) == WS_CAPTION || (st & WS_DLGFRAME)) decor |= kMwmDecorTitle;
  if (st & WS_SYSMENU) decor |= kMwmDecorMenu | kMwmDecorTitle;
  if (st & WS_MINIMIZEBOX) { decor |= kMwmDecorMinimize; func |= kMwmFuncMinimize; }
  if (st & WS_MAXIMIZEBOX) { decor |= kMwmDecorMaximize; func |= kMwmFuncMaximize; }
  if (Sizeable(st)) { decor |= kMwmDecorResizeH | kMwmDecorBorder; func |= kMwmFuncResize; }
  // Xlib takes format 32 data as an array of long, even where a long has 64 bits, so the elements
  // must not be narrowed to uint32_t.
  const unsigned long hints[5] = {kMwmHintsFunctions | kMwmHintsDecorations, func, decor, 0, 0};
  XChangeProperty(s.dpy, w->xwin, s.atoms.motifWmHints, s.atoms.motifWmHints, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(hints), 5);
  const Atom type = (w->exStyle & WS_EX_TOOLWINDOW) ? s.atoms.netWmWindowTypeDialog
                                                     : s.atoms.netWmWindowTypeNormal;
  XChangeProperty(s.dpy, w->xwin, s.atoms.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&type), 1);
}

// Size hints: the position we asked for, the minimum size, and a fixed size for a window
// without sizing frame.
void SetSizeHints(X11State& s, PlatWindow* w) {
  XSizeHints* hints = XAllocSizeHints();
  if (!hints) return;
  // USPosition presents the position as the user's choice; window managers commonly override one
  // that carries PPosition alone.
  hints->flags = PPosition | USPosition | PSize;
  hints->x = w->x;
  hints->y = w->y;
  hints->width = w->width;
  hints->height = w->height;
  // Equal minimum and maximum forbid resizing by the user. They also bind the program's own
  // resizes, so the hints have to follow each change of size.
  if (!Sizeable(w->style)) {
    hints->flags |= PMinSize | PMaxSize;
    hints->min_width = hints->max_width = w->width;
    hints->min_height = hints->max_height = w->height;
  } else if (w->minWidth > 0 || w->minHeight > 0) {
    hints->flags |= PMinSize;
    // The stored minimum counts the frame, the hint only the client area: a minimum of 200 with 4
    // pixels of frame on either side becomes 192. A dimension without a minimum ends up as 1.
    hints->min_width = std::max(1, w->minWidth - w->frameLeft - w->frameRight);
    hints->min_height = std::max(1, w->minHeight - w->frameTop - w->frameBottom);
  }
  XSetWMNormalHints(s.dpy, w->xwin, hints);
  XFree(hints);
}

// The title goes out twice: as Latin-1 in WM_NAME for older readers and as UTF-8 in _NET_WM_NAME,
// which is stored by length without a terminator.
void SetTitle(X11State& s, PlatWindow* w) {
  const std::string latin = Cp1251ToLatin1(w->title);
  XStoreName(s.dpy, w->xwin, latin.c_str());
  const std::string utf8 = Cp1251ToUtf8(w->title);
  XChangeProperty(s.dpy, w->xwin, s.atoms.netWmName, s.atoms.utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()),
                  static_cast<int>(utf8.size()));
}

void SetIcon(X11State& s, PlatWindow* w) {
  const std::vector<unsigned long>& icon = s.icon;
  // An empty icon removes the property, so clearing the program icon also reaches windows that
  // already carried one.
  if (icon.empty()) {
    XDeleteProperty(s.dpy, w->xwin, s.atoms.netWmIcon);
    return;
  }
  XChangeProperty(s.dpy, w->xwin, s.atoms.netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(icon.data()), static_cast<int>(icon.size()));
}

// Adds or removes one or two states; pass 0 as a2 for a single one. The unmapped path replaces or
// deletes the whole property, so states set earlier are lost there, while the mapped path changes
// just the atoms named.
void SetNetWmState(X11State& s, PlatWindow* w, bool add, Atom a1, Atom a2) {
  if (!w->xwin) return;
  if (!w->mapped) {
    // Before mapping the window manager reads the property itself.
    if (!add) {
      XDeleteProperty(s.dpy, w->xwin, s.atoms.netWmState);
      return;
    }
    const Atom atoms[2] = {a1, a2};
    XChangeProperty(s.dpy, w->xwin, s.atoms.netWmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms), a2 ? 2 : 1);
    return;
  }
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w->xwin;
  ev.xclient.message_type = s.atoms.netWmState;
  ev.xclient.format = 32;
  // The message carries 1 to add or 0 to remove, then the two atoms, then 1 to mark the request as
  // coming from an ordinary application.
  ev.xclient.data.l[0] = add ? 1 : 0;
  ev.xclient.data.l[1] = static_cast<long>(a1);
  ev.xclient.data.l[2] = static_cast<long>(a2);
  ev.xclient.data.l[3] = 1;
  // The event goes to the root with the substructure masks because that is where a window manager
  // listens; sent to the window itself it would not arrive there.
  XSendEvent(s.dpy, s.root, False, SubstructureNotifyMask | SubstructureRedirectMask, &ev);
}

}  // namespace

// ---- Records and lookup --------------------------------------------------------------------

PlatWindow* X11Find(Window xwin) {
  X11State& s = X11();
  XPointer p = nullptr;
  // XFindContext returns 0 on success. Windows of other programs, and those already taken out by
  // platDestroyWindow, have no entry and give null.
  if (!s.dpy || XFindContext(s.dpy, xwin, s.context, &p) != 0) return nullptr;
  return reinterpret_cast<PlatWindow*>(p);
}

// The pointer is compared and never read, so a handle whose record is already deleted may be
// passed in.
bool X11Live(PlatWnd hwnd) {
  if (!hwnd) return false;
  const auto& v = X11().windows;
  return std::find(v.begin(), v.end(), hwnd) != v.end();
}


uint32_t platWindowId(PlatWnd hwnd) {
  // The id is 0 for a dead handle and also for a live record that has no X window yet.
  return X11Live(hwnd) ? static_cast<uint32_t>(hwnd->xwin) : 0;
}

// ---- Creation ------------------------------------------------------------------------------

bool X11CreateXWindow(PlatWindow* w, XVisualInfo* vi) {
  X11State& s = X11();
  // A record gets one X window in its life. platCreateWindow skips its own call when xwin is set,
  // so a WM_CREATE handler can come here first with a visual of its choice.
  if (w->xwin) return false;
  Visual* visual = vi ? vi->visual : DefaultVisual(s.dpy, s.screen);
  const int depth = vi ? vi->depth : DefaultDepth(s.dpy, s.screen);
  XSetWindowAttributes attr{};
  // A GLX visual is not the default visual: the window needs its own colormap.
  attr.colormap = XCreateColormap(s.dpy, s.root, visual, AllocNone);
  // A border pixel must be given when the visual or depth differs from the parent's; the inherited
  // border would make the server refuse the window with BadMatch.
  attr.border_pixel = 0;
  // With no background the server does not clear exposed areas, which avoids a flash before the
  // window paints.
  attr.background_pixmap = None;
  attr.event_mask = kEventMask;
  // XCreateWindow returns an id before the server has judged the request, so the id proves nothing
  // and the error trap decides.
  X11TrapBegin();
  const Window xwin = XCreateWindow(
      s.dpy, s.root, w->x, w->y, static_cast<unsigned>(w->width),
      static_cast<unsigned>(w->height), 0, depth, InputOutput, visual,
      CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask, &attr);
  if (X11TrapEnd() != 0 || !xwin) {
    // On failure the record is still untouched, so the colormap is all there is to give back.
    XFreeColormap(s.dpy, attr.colormap);
    return false;
  }
  w->xwin = xwin;
  w->colormap = attr.colormap;
  // From here on X11Find can lead an event on this X window back to its record.
  XSaveContext(s.dpy, xwin, s.context, reinterpret_cast<XPointer>(w));
  XSetWMProtocols(s.dpy, xwin, &s.atoms.wmDeleteWindow, 1);
  Atom protocols[2] = {s.atoms.wmDeleteWindow, s.atoms.netWmPing};
  XSetWMProtocols(s.dpy, xwin, protocols, 2);
  XClassHint* cls = XAllocClassHint();
  if (cls) {
    char name[] = "torvik", klass[] = "ZR_GW";
    cls->res_name = name;
    cls->res_class = klass;
    XSetClassHint(s.dpy, xwin, cls);
    XFree(cls);
  }
  XWMHints* wm = XAllocWMHints();
  if (wm) {
    wm->flags = InputHint | StateHint;
    // Input True asks the window manager to give this window the keyboard focus.
    wm->input = True;
    wm->initial_state = (w->style & WS_MINIMIZE) ? IconicState : NormalState;
    XSetWMHints(s.dpy, xwin, wm);
    XFree(wm);
  }
  // An owner without an X window of its own leaves the hint unset.
  if (w->owner && w->owner->xwin) XSetTransientForHint(s.dpy, xwin, w->owner->xwin);
  SetDecorations(s, w);
  SetSizeHints(s, w);
  SetTitle(s, w);
  // Picks up an icon set before this window existed; platSetProgramIcon serves the windows that
  // are already there.
  if (!s.icon.empty()) SetIcon(s, w);
  if (w->style & WS_MAXIMIZE)
    SetNetWmState(s, w, true, s.atoms.netWmStateMaximizedVert, s.atoms.netWmStateMaximizedHorz);
  if (w->cursor) XDefineCursor(s.dpy, xwin, static_cast<Cursor>(w->cursor));
  return true;
}

PlatWnd platCreateWindow(const PlatWindowDesc* d) {
  X11State& s = X11();
  // The procedure is called without further checks below, so a description lacking one is refused,
  // as is an owner that is no longer live.
  if (!s.dpy || !d || !d->proc || (d->owner && !X11Live(d->owner))) return nullptr;
  PlatWindow* w = new PlatWindow;
  w->proc = d->proc;
  w->owner = d->owner;
  w->style = d->style;
  w->exStyle = d->exStyle;
  w->title = d->title ? d->title : "";
  w->enabled = !(d->style & WS_DISABLED);
  w->zoomed = (d->style & WS_MAXIMIZE) != 0;
  w->iconic = (d->style & WS_MINIMIZE) != 0;
  // Without a window manager the X window is the whole window: the frame stays 0.
  w->x = d->x;
  w->y = d->y;
  // X rejects a window with a zero side, so each is at least 1.
  w->width = std::max(1, d->width);
  w->height = std::max(1, d->height);
  // Registration comes before the first call of the procedure: handlers may use the handle at
  // once, and the platform calls turn away handles that are not in this list.
  s.windows.push_back(w);
  {
    std::lock_guard<std::mutex> lock(s.queueMutex);
    s.live.insert(w);
  }
  // Zeros mean no minimum, and they stay if the handler ignores the message. The answer is fetched
  // before the X window is made so that its first size hints include it.
  PlatMinMaxInfo mmi{0, 0};
  w->proc(w, WM_GETMINMAXINFO, 0, reinterpret_cast<intptr_t>(&mmi));
  // The handler has destroyed the window and the record is deleted, so nothing of w may be read
  // here.
  if (!X11Live(w)) return nullptr;
  w->minWidth = mmi.minTrackWidth;
  w->minHeight = mmi.minTrackHeight;
  const intptr_t r = w->proc(w, WM_CREATE, 0, reinterpret_cast<intptr_t>(d->createParam));
  if (!X11Live(w)) return nullptr;
  // A result of -1 from WM_CREATE refuses the window. The record is then taken down the normal
  // way, so the procedure still receives WM_DESTROY.
  if (r == -1 || (!w->xwin && !X11CreateXWindow(w, nullptr))) {
    platDestroyWindow(w);
    return nullptr;
  }
  if (d->style & WS_VISIBLE) platShowWindow(w, SW_SHOW);
  return w;
}

// ---- Destruction ---------------------------------------------------------------------------

bool platDestroyWindow(PlatWnd w) {
  X11State& s = X11();
  if (!X11Live(w) || w->destroying) return false;
  // Set before any handler runs, so a second destroy from inside one returns false instead of
  // deleting twice. The loop below tests i against the size again because one recursive call can
  // remove several entries.
  w->destroying = true;
  // Windows owned by this one go first, as the system's owner rule has it.
  for (size_t i = s.windows.size(); i-- > 0;)
    if (i < s.windows.size() && s.windows[i]->owner == w) platDestroyWindow(s.windows[i]);
  // The flag falls before the message, so a handler that asks already finds the window hidden.
  if (w->visible) {
    w->visible = false;
    w->proc(w, WM_SHOWWINDOW, 0, 0);
  }
  w->proc(w, WM_DESTROY, 0, 0);
  {
    // The live set and both shared queues change under one lock, so another thread holding it
    // finds the window with its messages or neither.
    std::lock_guard<std::mutex> lock(s.queueMutex);
    s.live.erase(w);
    // Sends still waiting for this window are marked done as well as unlinked; their senders would
    // otherwise wait for an answer that cannot come.
    for (auto it = s.sent.begin(); it != s.sent.end();) {
      if ((*it)->msg.hwnd == w) {
        (*it)->done = true;
        it = s.sent.erase(it);
      } else {
        ++it;
      }
    }
    std::erase_if(s.posted, [w](const PlatMsg& m) { return m.hwnd == w; });
  }
  s.sendDone.notify_all();
  std::erase_if(s.local, [w](const X11Queued& q) { return q.msg.hwnd == w; });
  X11KeyMessagesDropped();
  std::erase_if(s.timers, [w](const PlatTimer& t) { return t.hwnd == w; });
  // X11Live is false from here on. The lines after it clear the remaining pointers to the record
  // before it is deleted.
  std::erase(s.windows, w);
  if (s.active == w) s.active = nullptr;
  if (s.pointerWindow == w) s.pointerWindow = nullptr;
  if (s.capture == w) s.capture = nullptr;
  // An owned window can survive the loop above: if its own WM_DESTROY handler destroys the owner,
  // it is already marked as destroying and is skipped. It must not keep a pointer to the deleted
  // owner.
  for (PlatWnd other : s.windows)
    if (other->owner == w) other->owner = nullptr;
  if (w->xwin) {
    // The lookup entry goes first, so events still queued for this X window no longer find the
    // record.
    XDeleteContext(s.dpy, w->xwin, s.context);
    XDestroyWindow(s.dpy, w->xwin);
    XFreeColormap(s.dpy, w->colormap);
    XFlush(s.dpy);
  }
  delete w;
  return true;
}

// ---- Placement -----------------------------------------------------------------------------

bool platGetWindowRect(PlatWnd w, PlatRect* out) {
  if (!X11Live(w) || !out) return false;
  // Grows the client area by the frame: x 104 and width 640 with 4 pixels on each side give left
  // 100 and right 748.
  out->left = w->x - w->frameLeft;
  out->top = w->y - w->frameTop;
  out->right = w->x + w->width + w->frameRight;
  out->bottom = w->y + w->height + w->frameBottom;
  return true;
}

bool platGetClientRect(PlatWnd w, PlatRect* out) {
  if (!X11Live(w) || !out) return false;
  *out = {0, 0, w->width, w->height};
  return true;
}

void platAdjustWindowRect(PlatRect* rect, uint32_t style) {
  // The frame belongs to the window manager; its size is known only for a window it has
  // framed (_NET_FRAME_EXTENTS). A new window is assumed to have the extents of the last one.
  X11State& s = X11();
  // Without a window manager, or for a style with no border, caption or sizing frame, the
  // rectangle stays as it is.
  if (!rect || !s.hasWindowManager || !(style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME))) return;
  // The first record in the list with a nonzero top or left extent supplies all four sides. If
  // none has been framed yet, the rectangle is unchanged.
  for (PlatWnd w : s.windows) {
    if (w->frameTop || w->frameLeft) {
      rect->left -= w->frameLeft;
      rect->top -= w->frameTop;
      rect->right += w->frameRight;
      rect->bottom += w->frameBottom;
      return;
    }
  }
}

bool platSetWindowPos(PlatWnd w, int x, int y, int width, int height, uint32_t flags) {
  X11State& s = X11();
  if (!X11Live(w)) return false;
  // The arguments describe the outer rectangle, the record the client area. With 4 pixels of frame
  // on each side, x 100 and width 648 are stored as 104 and 640.
  if (!(flags & SWP_NOMOVE)) {
    w->x = x + w->frameLeft;
    w->y = y + w->frameTop;
  }
  bool resized = false;
  if (!(flags & SWP_NOSIZE)) {
    const int cw = std::max(1, width - w->frameLeft - w->frameRight);
    const int ch = std::max(1, height - w->frameTop - w->frameBottom);
    resized = cw != w->width || ch != w->height;
    w->width = cw;
    w->height = ch;
  }
  // The outer x and y are passed on, not the stored ones, because a window manager places its
  // frame at the requested point.
  if (w->xwin) MoveResize(s, w, x, y, flags);
  // As on the desktop system, the window hears of its new size before the call returns; the
  // server's later ConfigureNotify then repeats nothing.
  if (resized)
    w->proc(w, WM_SIZE, w->zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED, PlatMakeLParam(w->width, w->height));
  // Nothing of w is read after WM_SIZE, since the handler may have destroyed it.
  return true;
}

namespace {

void MoveResize(X11State& s, PlatWindow* w, int x, int y, uint32_t flags) {
  // The hints go first: those of a fixed-size window still name the old size as minimum and
  // maximum, and a window manager may hold the resize to them.
  SetSizeHints(s, w);
  if (!(flags & SWP_NOMOVE) && !(flags & SWP_NOSIZE))
    XMoveResizeWindow(s.dpy, w->xwin, x, y, static_cast<unsigned>(w->width),
                      static_cast<unsigned>(w->height));
  else if (!(flags & SWP_NOMOVE))
    XMoveWindow(s.dpy, w->xwin, x, y);
  else if (!(flags & SWP_NOSIZE))
    XResizeWindow(s.dpy, w->xwin, static_cast<unsigned>(w->width),
                  static_cast<unsigned>(w->height));
  XFlush(s.dpy);
}

}  // namespace

void platUpdateSizeHints(PlatWnd w) {
  if (!X11Live(w)) return;
  PlatMinMaxInfo mmi{0, 0};
  w->proc(w, WM_GETMINMAXINFO, 0, reinterpret_cast<intptr_t>(&mmi));
  // The handler may have destroyed the window while answering.
  if (!X11Live(w)) return;
  w->minWidth = mmi.minTrackWidth;
  w->minHeight = mmi.minTrackHeight;
  if (w->xwin) SetSizeHints(X11(), w);
}

bool platScreenToClient(PlatWnd w, int* x, int* y) {
  // The client origin is taken from the record, without asking the server: with x at 104, screen
  // column 110 is client column 6.
  if (!X11Live(w) || !x || !y) return false;
  *x -= w->x;
  *y -= w->y;
  return true;
}

bool platClientToScreen(PlatWnd w, int* x, int* y) {
  if (!X11Live(w) || !x || !y) return false;
  *x += w->x;
  *y += w->y;
  return true;
}

uint32_t platGetStyle(PlatWnd w) { return X11Live(w) ? w->style : 0; }
bool platIsZoomed(PlatWnd w) { return X11Live(w) && w->zoomed; }
bool platIsIconic(PlatWnd w) { return X11Live(w) && w->iconic; }
PlatWnd platGetActiveWindow() { return X11().active; }

// ---- Show, enable, title -------------------------------------------------------------------

bool platShowWindow(PlatWnd w, int command) {
  X11State& s = X11();
  if (!X11Live(w)) return false;
  // The result tells whether the window was visible before, as in Win32; false does not mean
  // failure.
  const bool was = w->visible;
  if (command == SW_HIDE) {
    if (!was) return false;
    w->visible = false;
    w->proc(w, WM_SHOWWINDOW, 0, 0);
    if (X11Live(w) && w->xwin) {
      XUnmapWindow(s.dpy, w->xwin);
      // Without a window manager the window is not withdrawn by it: it stays unmapped.
      XWithdrawWindow(s.dpy, w->xwin, s.screen);
      XFlush(s.dpy);
    }
    return was;
  }
  if (command == SW_MAXIMIZE || command == SW_RESTORE) {
    const bool zoom = command == SW_MAXIMIZE;
    // Maximising twice must not get past this test, or the full-screen rectangle would overwrite
    // the one saved for restoring.
    if (w->zoomed != zoom) {
      w->zoomed = zoom;
      w->style = zoom ? (w->style | WS_MAXIMIZE) : (w->style & ~WS_MAXIMIZE);
      // With no X window yet this does nothing; X11CreateXWindow later sets the state from
      // WS_MAXIMIZE in the style.
      SetNetWmState(s, w, zoom, s.atoms.netWmStateMaximizedVert, s.atoms.netWmStateMaximizedHorz);
      if (!s.hasWindowManager && w->xwin) {
        // Nobody else does it: take the whole screen, or go back to the rectangle before.
        if (zoom) {
          // The saved rectangle holds edges, not sizes: x 50 and width 640 are kept as left 50 and
          // right 690, and restoring takes 690 - 50. An empty one leaves the geometry alone.
          w->restore = {w->x, w->y, w->x + w->width, w->y + w->height};
          w->x = w->y = 0;
          w->width = DisplayWidth(s.dpy, s.screen);
          w->height = DisplayHeight(s.dpy, s.screen);
        } else if (w->restore.right > w->restore.left) {
          w->x = w->restore.left;
          w->y = w->restore.top;
          w->width = w->restore.right - w->restore.left;
          w->height = w->restore.bottom - w->restore.top;
        }
        XMoveResizeWindow(s.dpy, w->xwin, w->x, w->y, static_cast<unsigned>(w->width),
                          static_cast<unsigned>(w->height));
      }
    }
  }
  if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED) {
    w->iconic = true;
    if (w->xwin && w->mapped) XIconifyWindow(s.dpy, w->xwin, s.screen);
  } else if (w->iconic) {
    w->iconic = false;
  }
  if (!was) {
    w->visible = true;
    w->proc(w, WM_SHOWWINDOW, 1, 0);
    if (!X11Live(w)) return was;
    if (!w->xwin) return was;
    // Recorded before the map request, so it is in place when the server reports the window
    // mapped. A window shown minimised does not ask for activation.
    w->activateOnMap = command != SW_MINIMIZE && command != SW_SHOWMINIMIZED;
    XMapRaised(s.dpy, w->xwin);
    XFlush(s.dpy);
  }
  return was;
}

bool platIsWindowVisible(PlatWnd w) { return X11Live(w) && w->visible; }

void platInvalidate(PlatWnd w) {
  // Only marks the window; any number of calls before the next paint lead to a single WM_PAINT.
  if (X11Live(w)) w->needPaint = true;
}

void platUpdateWindow(PlatWnd w) {
  if (!X11Live(w) || !w->visible || !w->needPaint) return;
  // Cleared before the handler runs, so an invalidation made while painting is kept for the next
  // round. A hidden window keeps its mark until it is shown.
  w->needPaint = false;
  w->proc(w, WM_PAINT, 0, 0);
}

// The pointer looks into the record and holds only until the title changes or the window is
// destroyed.
const char* platGetWindowText(PlatWnd w) { return X11Live(w) ? w->title.c_str() : nullptr; }

bool platSetWindowText(PlatWnd w, const char* text) {
  if (!X11Live(w)) return false;
  // Null counts as an empty title. Without an X window the text is just stored, and
  // X11CreateXWindow sends it later.
  w->title = text ? text : "";
  if (w->xwin) {
    SetTitle(X11(), w);
    XFlush(X11().dpy);
  }
  return true;
}

bool platEnableWindow(PlatWnd w, bool enable) {
  if (!X11Live(w)) return false;
  // Returns whether the window was disabled before. X has no disabled windows, so only the record
  // changes, with the flag and WS_DISABLED kept in step.
  const bool wasDisabled = !w->enabled;
  w->enabled = enable;
  w->style = enable ? (w->style & ~WS_DISABLED) : (w->style | WS_DISABLED);
  return wasDisabled;
}

bool platIsWindowEnabled(PlatWnd w) { return X11Live(w) && w->enabled; }

// ---- Pointer and cursors -------------------------------------------------------------------

PlatCursor platLoadCursor(int idc) {
  X11State& s = X11();
  if (!s.dpy) return 0;
  // The position in this table is also the slot in s.cursors, where a cursor is kept after its
  // first use, so the order and the length of the two belong together.
  struct { int idc; unsigned shape; } const kShapes[4] = {
      {IDC_ARROW, XC_left_ptr}, {IDC_IBEAM, XC_xterm}, {IDC_CROSS, XC_crosshair},
      {IDC_UPARROW, XC_sb_up_arrow}};
  for (int k = 0; k < 4; ++k) {
    if (kShapes[k].idc != idc) continue;
    if (!s.cursors[k]) s.cursors[k] = XCreateFontCursor(s.dpy, kShapes[k].shape);
    return s.cursors[k];
  }
  return 0;
}

PlatCursor platSetCursor(PlatCursor cursor) {
  X11State& s = X11();
  // The cursor belongs to the window under the pointer or, failing that, to the active one; with
  // neither, nothing is set and 0 comes back.
  PlatWnd w = s.pointerWindow;
  if (!w) w = s.active;
  if (!w || !X11Live(w)) return 0;
  const PlatCursor previous = w->cursor;
  if (previous == cursor) return previous;
  w->cursor = cursor;
  // Cursor 0 drops the window's own cursor, so that the parent's shows through.
  if (w->xwin) {
    if (cursor) XDefineCursor(s.dpy, w->xwin, static_cast<Cursor>(cursor));
    else XUndefineCursor(s.dpy, w->xwin);
  }
  return previous;
}

bool platGetCursorPos(int* x, int* y) {
  X11State& s = X11();
  if (!s.dpy) return false;
  Window rootRet, child;
  int rx, ry, wx, wy;
  unsigned mask;
  // Fails when the pointer is on another screen; x and y are then left untouched.
  if (!XQueryPointer(s.dpy, s.root, &rootRet, &child, &rx, &ry, &wx, &wy, &mask)) return false;
  *x = rx;
  *y = ry;
  return true;
}

PlatWnd platWindowFromPoint(int x, int y) {
  X11State& s = X11();
  if (!s.dpy) return nullptr;
  // Walk down from the root through the window manager's frames to a window of ours.
  Window from = s.root, child = 0;
  for (int depth = 0; depth < 8; ++depth) {
    int nx, ny;
    if (!XTranslateCoordinates(s.dpy, s.root, from, x, y, &nx, &ny, &child)) return nullptr;
    // The root is passed over, and the first window with a record on the way down wins, even if
    // the point lies in a child of it.
    if (PlatWindow* w = X11Find(from); w && from != s.root) return w;
    if (!child) return nullptr;
    from = child;
  }
  return nullptr;
}

PlatWnd platSetCapture(PlatWnd w) {
  // A pressed button already holds an implicit grab in X; the capture is only recorded.
  X11State& s = X11();
  PlatWnd previous = s.capture;
  // Null or a dead handle ends the capture.
  s.capture = X11Live(w) ? w : nullptr;
  return previous;
}

bool platReleaseCapture() {
  X11().capture = nullptr;
  return true;
}

PlatWnd platGetCapture() { return X11().capture; }

// ---- Program icon --------------------------------------------------------------------------

void platSetProgramIcon(const uint32_t* images, size_t count) {
  X11State& s = X11();
  // Each 32-bit value is widened to the unsigned long that SetIcon hands to Xlib. Null images
  // clear the icon. The copy is kept even without a display, for windows made later.
  s.icon.assign(images, images + (images ? count : 0));
  if (!s.dpy) return;
  for (PlatWnd w : s.windows)
    if (w->xwin) SetIcon(s, w);
  XFlush(s.dpy);
}
