// x11_loop.cpp - the message loop of the platform layer: X events turned into window
// messages, the local and cross-thread queues, sent messages, timers, get / peek / wait /
// dispatch, and the default window procedure.
//
// Index: queues | event translation | fetching and waiting | public loop calls | send, post |
//        timers | default window procedure
#include <X11/Xatom.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include "plat/x11/x11_internal.h"

namespace {

// A second press of the same button within this time and distance is a double click.
constexpr uint32_t kDoubleClickMs = 500;
constexpr int kDoubleClickDistance = 4;


// ---- Queues --------------------------------------------------------------------------------

void ServeSent(X11State& s) {
  // The entry is taken under the lock but the window procedure runs without it, so a handler can
  // post, and other threads can queue, meanwhile. The entry lives on the sender's stack: once done
  // is set and the lock released, it must not be touched again.
  for (;;) {
    PlatPendingSend* p;
    {
      std::lock_guard<std::mutex> lock(s.queueMutex);
      if (s.sent.empty()) return;
      p = s.sent.front();
      s.sent.pop_front();
    }
    intptr_t result = 0;
    PlatWnd w = p->msg.hwnd;
    // A window that died between the send and now answers 0; done is still set below, or the
    // sender would wait forever.
    if (X11Live(w) && !w->destroying) result = w->proc(w, p->msg.message, p->msg.wParam, p->msg.lParam);
    {
      std::lock_guard<std::mutex> lock(s.queueMutex);
      p->result = result;
      p->done = true;
    }
    // All senders wait on this one condition, so all are woken and each checks its own done.
    s.sendDone.notify_all();
  }
}

uintptr_t MouseKeys(unsigned state) {
  uintptr_t mk = 0;
  // X numbers the middle button 2 and the right one 3, hence the crossed order.
  if (state & Button1Mask) mk |= MK_LBUTTON;
  if (state & Button3Mask) mk |= MK_RBUTTON;
  if (state & Button2Mask) mk |= MK_MBUTTON;
  if (state & ShiftMask) mk |= MK_SHIFT;
  if (state & ControlMask) mk |= MK_CONTROL;
  return mk;
}

// The state in an X event is the one just before it: a press lacks its own button and a release
// still has it. OnButton adds or removes this bit to correct that, so a left press with nothing
// else held gives MK_LBUTTON and its release gives 0.
uintptr_t ButtonBit(unsigned button) {
  switch (button) {
    case 1: return MK_LBUTTON;
    case 2: return MK_MBUTTON;
    case 3: return MK_RBUTTON;
    default: return 0;
  }
}

// ---- Event translation ---------------------------------------------------------------------

void OnButton(XButtonEvent& ev, PlatWindow* w) {
  const bool press = ev.type == ButtonPress;
  // X reports a wheel notch as a press and release of button 4 or 5; dropping the release leaves
  // one message per notch.
  if (ev.button == 4 || ev.button == 5) {
    if (!press) return;
    const int delta = ev.button == 4 ? kWheelDelta : -kWheelDelta;
    // The signed delta goes into the high word, masked to 16 bits so that a negative one does not
    // spill further. The position is in root coordinates here, unlike the window coordinates of
    // the button messages.
    X11Queue(w, WM_MOUSEWHEEL, MouseKeys(ev.state) | (static_cast<uintptr_t>(delta & 0xFFFF) << 16),
             PlatMakeLParam(ev.x_root, ev.y_root));
    return;
  }
  if (ev.button < 1 || ev.button > 3) return;
  const intptr_t pos = PlatMakeLParam(ev.x, ev.y);
  if (!press) {
    const uint32_t msg = ev.button == 1 ? WM_LBUTTONUP : ev.button == 3 ? WM_RBUTTONUP : WM_MBUTTONUP;
    X11Queue(w, msg, MouseKeys(ev.state) & ~ButtonBit(ev.button), pos);
    return;
  }
  uint32_t msg = ev.button == 1 ? WM_LBUTTONDOWN : ev.button == 3 ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
  X11State& s = X11();
  const X11Click& last = s.lastClick;
  // The middle button has no double click. The time limit is exclusive and the distance inclusive:
  // after a press at 1000 ms, one at 1499 and 4 pixels away counts, one at 1500 does not.
  const bool dbl = ev.button != 2 && last.hwnd == w && last.button == ev.button &&
                   ev.time - last.time < kDoubleClickMs &&
                   std::abs(ev.x - last.x) <= kDoubleClickDistance &&
                   std::abs(ev.y - last.y) <= kDoubleClickDistance;
  if (dbl) {
    msg = ev.button == 1 ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK;
    s.lastClick = X11Click{};  // a third press starts again
  } else {
    s.lastClick = X11Click{w, ev.button, ev.time, ev.x, ev.y};
  }
  X11Queue(w, msg, MouseKeys(ev.state) | ButtonBit(ev.button), pos);
}

void ReadFrameExtents(X11State& s, PlatWindow* w) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(s.dpy, w->xwin, s.atoms.netFrameExtents, 0, 4, False, XA_CARDINAL,
                         &type, &format, &count, &after, &data) == Success &&
      data && count == 4) {
    // Xlib hands back 32-bit format properties as an array of long, even where long has 64 bits.
    // The order is left, right, top, bottom. With any other count the previous extents stay.
    const long* v = reinterpret_cast<const long*>(data);
    w->frameLeft = static_cast<int>(v[0]);
    w->frameRight = static_cast<int>(v[1]);
    w->frameTop = static_cast<int>(v[2]);
    w->frameBottom = static_cast<int>(v[3]);
  }
  if (data) XFree(data);
}

// The window manager changed the maximised or minimised state: tell the window as the system
// command it carried out.
void ReadNetWmState(X11State& s, PlatWindow* w) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  // A missing property or a failed read leaves all three false, which counts as a restored window.
  bool vert = false, horz = false, hidden = false;
  if (XGetWindowProperty(s.dpy, w->xwin, s.atoms.netWmState, 0, 32, False, XA_ATOM, &type,
                         &format, &count, &after, &data) == Success && data) {
    const Atom* a = reinterpret_cast<const Atom*>(data);
    for (unsigned long k = 0; k < count; ++k) {
      vert |= a[k] == s.atoms.netWmStateMaximizedVert;
      horz |= a[k] == s.atoms.netWmStateMaximizedHorz;
      hidden |= a[k] == s.atoms.netWmStateHidden;
    }
  }
  if (data) XFree(data);
  // Maximised in one direction only does not count as zoomed.
  const bool zoomed = vert && horz;
  // Comparing with the stored flags means that a change of some other state atom queues nothing.
  // If both flags differ, the minimise or restore message is queued before the zoom one.
  if (hidden != w->iconic) {
    w->iconic = hidden;
    X11Queue(w, WM_SYSCOMMAND, hidden ? SC_MINIMIZE : SC_RESTORE, 0);
  }
  if (zoomed != w->zoomed) {
    w->zoomed = zoomed;
    w->style = zoomed ? (w->style | WS_MAXIMIZE) : (w->style & ~WS_MAXIMIZE);
    X11Queue(w, WM_SYSCOMMAND, zoomed ? SC_MAXIMIZE : SC_RESTORE, 0);
  }
}

void Activate(X11State& s, PlatWindow* w) {
  if (s.hasWindowManager) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w->xwin;
    ev.xclient.message_type = s.atoms.netActiveWindow;
    ev.xclient.format = 32;
    // Marks the request as coming from an ordinary application.
    ev.xclient.data.l[0] = 1;
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(s.dpy, s.root, False, SubstructureNotifyMask | SubstructureRedirectMask, &ev);
    return;
  }
  // No window manager gives the focus: take it, as showing a window does on the desktop.
  X11TrapBegin();
  XSetInputFocus(s.dpy, w->xwin, RevertToPointerRoot, CurrentTime);
  X11TrapEnd();
}

void OnConfigure(X11State& s, XConfigureEvent& ev, PlatWindow* w) {
  int x = ev.x, y = ev.y;
  Window child;
  // A real event gives the position relative to the parent, which may be the window manager's
  // frame, so it is translated to the root. A synthetic one from the window manager already has
  // root coordinates.
  if (!ev.send_event) XTranslateCoordinates(s.dpy, w->xwin, s.root, 0, 0, &x, &y, &child);
  w->x = x;
  w->y = y;
  // A pure move updates the position and queues nothing.
  if (ev.width != w->width || ev.height != w->height) {
    w->width = std::max(1, ev.width);
    w->height = std::max(1, ev.height);
    X11Queue(w, WM_SIZE, w->zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED,
             PlatMakeLParam(w->width, w->height));
  }
}

void Translate(X11State& s, XEvent& ev) {
  // The clipboard code sees each event first, and what it claims goes no further.
  if (X11ClipboardEvent(&ev)) return;
  if (ev.type == ConfigureNotify && ev.xconfigure.window == s.root) {
    for (PlatWnd w : s.windows)
      X11Queue(w, WM_DISPLAYCHANGE, static_cast<uintptr_t>(DefaultDepth(s.dpy, s.screen)),
               PlatMakeLParam(ev.xconfigure.width, ev.xconfigure.height));
    return;
  }
  PlatWindow* w = X11Find(ev.xany.window);
  if (!w || w->destroying) return;
  switch (ev.type) {
    case Expose:
      // The count is the number of expose events still to follow, so only the last of a group sets
      // the flag. Fetch makes the WM_PAINT from it, and several exposures merge into one paint.
      if (ev.xexpose.count == 0) w->needPaint = true;
      break;
    case ConfigureNotify:
      OnConfigure(s, ev.xconfigure, w);
      break;
    case MapNotify:
      w->mapped = true;
      // Activation waits for the map because an unmapped window cannot take the focus.
      if (w->activateOnMap) {
        w->activateOnMap = false;
        Activate(s, w);
      }
      break;
    case UnmapNotify:
      w->mapped = false;
      break;
    case PropertyNotify:
      if (ev.xproperty.atom == s.atoms.netWmState) ReadNetWmState(s, w);
      else if (ev.xproperty.atom == s.atoms.netFrameExtents) ReadFrameExtents(s, w);
      break;
    case ClientMessage:
      if (ev.xclient.message_type != s.atoms.wmProtocols) break;
      if (static_cast<Atom>(ev.xclient.data.l[0]) == s.atoms.wmDeleteWindow) {
        // A disabled window ignores the close button.
        if (w->enabled) X11Queue(w, WM_CLOSE, 0, 0);
      } else if (static_cast<Atom>(ev.xclient.data.l[0]) == s.atoms.netWmPing) {
        // The answer to a ping is the same message sent to the root window; the copy keeps the
        // timestamp and window id in its data.
        XEvent reply = ev;
        reply.xclient.window = s.root;
        XSendEvent(s.dpy, s.root, False, SubstructureNotifyMask | SubstructureRedirectMask, &reply);
      }
      break;
    case FocusIn:
      // Focus changes caused by grabs or by the pointer's position are not activations, and a
      // window already active is not activated twice.
      if (ev.xfocus.mode == NotifyGrab || ev.xfocus.mode == NotifyUngrab ||
          ev.xfocus.detail == NotifyPointer || s.active == w)
        break;
      {
        // The window that lost the focus may have been destroyed since, so it is checked before
        // its pointer goes into lParam.
        PlatWnd previous = X11Live(s.lastDeactivated) ? s.lastDeactivated : nullptr;
        s.active = w;
        X11KeyboardResync();
        X11Queue(w, WM_QUERYNEWPALETTE, 0, 0);
        X11Queue(w, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<intptr_t>(previous));
      }
      break;
    case FocusOut:
      if (ev.xfocus.mode == NotifyGrab || ev.xfocus.mode == NotifyUngrab ||
          ev.xfocus.detail == NotifyPointer || s.active != w)
        break;
      s.active = nullptr;
      // Kept for the next FocusIn: by then active is already null and could not name the previous
      // window.
      s.lastDeactivated = w;
      X11Queue(w, WM_ACTIVATE, WA_INACTIVE, 0);
      break;
    case EnterNotify:
      s.pointerWindow = w;
      X11Queue(w, WM_SETCURSOR, reinterpret_cast<uintptr_t>(w),
               static_cast<intptr_t>(HTCLIENT | (WM_MOUSEMOVE << 16)));
      break;
    case LeaveNotify:
      // Cleared only if it still names this window, so that a leave does not undo another window's
      // enter.
      if (s.pointerWindow == w) s.pointerWindow = nullptr;
      break;
    case KeyPress:
    case KeyRelease:
      if (w->enabled) X11KeyEvent(&ev, w);
      break;
    case ButtonPress:
    case ButtonRelease:
      s.pointerWindow = w;
      if (w->enabled) OnButton(ev.xbutton, w);
      break;
    case MotionNotify: {
      // Only the latest of a run of motion events matters. The run ends at any other event:
      // a motion taken from beyond a release would reach the window before the release, as a
      // drag to where the pointer went afterwards.
      XEvent next;
      // QueuedAlready counts only events already read, and a count above zero keeps XPeekEvent
      // from blocking.
      while (XEventsQueued(s.dpy, QueuedAlready) > 0) {
        XPeekEvent(s.dpy, &next);
        if (next.type != MotionNotify || next.xmotion.window != ev.xmotion.window) break;
        XNextEvent(s.dpy, &ev);
      }
      s.pointerWindow = w;
      if (w->enabled)
        X11Queue(w, WM_MOUSEMOVE, MouseKeys(ev.xmotion.state),
                 PlatMakeLParam(ev.xmotion.x, ev.xmotion.y));
      break;
    }
    default:
      break;
  }
}

// ---- Fetching and waiting ------------------------------------------------------------------

void DrainX(X11State& s) {
  while (s.dpy && XPending(s.dpy) > 0) {
    XEvent ev;
    XNextEvent(s.dpy, &ev);
    Translate(s, ev);
  }
}

// The next message in the order of the desktop system: sent, posted and input messages, then
// quit, then paint, then timers.
bool Fetch(X11State& s, PlatMsg* msg, bool remove) {
  // Sent messages run inside this call, even for a peek, and are not returned in msg. They are
  // served again after the drain for senders that arrived meanwhile.
  ServeSent(s);
  DrainX(s);
  ServeSent(s);
  {
    std::lock_guard<std::mutex> lock(s.queueMutex);
    if (!s.posted.empty()) {
      *msg = s.posted.front();
      if (remove) s.posted.pop_front();
      return true;
    }
  }
  if (!s.local.empty()) {
    *msg = s.local.front().msg;
    if (remove) {
      // Only a removed message reports its keys; a peek leaves them for the fetch that takes it.
      // This must come before the pop, which destroys the entry.
      if (s.local.front().keys) X11KeyMessageTaken(*s.local.front().keys);
      s.local.pop_front();
    }
    return true;
  }
  // Quit is a flag looked at only when both queues are empty, so messages queued before it are
  // still delivered.
  if (s.quitPosted) {
    *msg = PlatMsg{nullptr, WM_QUIT, static_cast<uintptr_t>(s.quitCode), 0, platTickCount()};
    if (remove) s.quitPosted = false;
    return true;
  }
  for (PlatWnd w : s.windows) {
    if (w->needPaint && w->visible && !w->destroying) {
      *msg = PlatMsg{w, WM_PAINT, 0, 0, platTickCount()};
      // Cleared before the window paints, so that an exposure arriving during the paint asks for
      // another one.
      if (remove) w->needPaint = false;
      return true;
    }
  }
  const uint32_t now = platTickCount();
  for (PlatTimer& t : s.timers) {
    // The signed difference survives the wrap of the 32-bit tick count: with now 0xFFFFFFFB and
    // due 5 it is -10, not yet due.
    if (static_cast<int32_t>(now - t.due) >= 0) {
      *msg = PlatMsg{t.hwnd, WM_TIMER, t.id, 0, now};
      // Counted from now, not from the missed time, so a late timer does not fire in a burst: due
      // at 1000 with interval 100 and fetched at 1250, it gives one message and is next due at
      // 1350.
      if (remove) t.due = now + t.interval;
      return true;
    }
  }
  return false;
}

// Blocks in poll() on the X connection and the wake-up eventfd until something arrives or the
// next timer is due.
void Wait(X11State& s) {
  if (!s.dpy) return;
  // Without timers the wait has no limit. The local queue is not looked at here, so Wait must
  // follow a Fetch that found nothing.
  int timeout = -1;
  const uint32_t now = platTickCount();
  for (const PlatTimer& t : s.timers) {
    const int32_t left = static_cast<int32_t>(t.due - now);
    // An overdue timer gives 0, which makes poll() return at once; with 40 and -5 ms left the
    // timeout is 0.
    const int ms = left < 0 ? 0 : left;
    if (timeout < 0 || ms < timeout) timeout = ms;
  }
  {
    std::lock_guard<std::mutex> lock(s.queueMutex);
    if (!s.posted.empty() || !s.sent.empty()) return;
  }
  // XPending flushes and may read events into Xlib's queue, where poll() cannot see them: it
  // must be the last thing before poll().
  if (XPending(s.dpy) > 0) return;
  pollfd fds[2] = {{ConnectionNumber(s.dpy), POLLIN, 0}, {s.wakeFd, POLLIN, 0}};
  poll(fds, 2, timeout);
  if (fds[1].revents & POLLIN) {
    uint64_t count;
    // Unless the count is read, the descriptor stays readable and the next poll() returns at once.
    [[maybe_unused]] ssize_t n = read(s.wakeFd, &count, sizeof count);
  }
}

}  // namespace

// The local queue has no lock, so this is for the GUI thread only; other threads use
// platPostMessage.
void X11Queue(PlatWnd hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  X11().local.push_back(X11Queued{PlatMsg{hwnd, message, wParam, lParam, platTickCount()}, std::nullopt});
}

void X11DispatchWhileModal() {
  X11State& s = X11();
  PlatMsg msg;
  // Peeking first leaves a WM_QUIT it finds in place for the outer message loop.
  while (s.dpy && Fetch(s, &msg, false) && msg.message != WM_QUIT) {
    Fetch(s, &msg, true);
    platDispatchMessage(&msg);
  }
}

// ---- Public loop calls ---------------------------------------------------------------------

bool platGetMessage(PlatMsg* msg) {
  X11State& s = X11();
  // Without a display the loop ends at once instead of waiting for events that cannot come.
  if (!s.dpy) {
    *msg = PlatMsg{nullptr, WM_QUIT, 0, 0, 0};
    return false;
  }
  while (!Fetch(s, msg, true)) Wait(s);
  return msg->message != WM_QUIT;
}

bool platPeekMessage(PlatMsg* msg, bool remove) {
  X11State& s = X11();
  return s.dpy && Fetch(s, msg, remove);
}

void platWaitMessage() {
  X11State& s = X11();
  PlatMsg msg;
  // Waits once at most and may return with no message ready, for instance after a cross-thread
  // send, so callers must check again.
  if (!Fetch(s, &msg, false)) Wait(s);
}

intptr_t platDispatchMessage(const PlatMsg* msg) {
  // A message can outlive its window, so liveness is tested before hwnd is dereferenced.
  if (!msg || !X11Live(msg->hwnd) || msg->hwnd->destroying) return 0;
  return msg->hwnd->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void platServeSentMessages() {
  if (platIsGuiThread()) ServeSent(X11());
}

// The loop's part of a wait on the GUI thread (plat/wait.h).
static bool WaitServe() {
  X11State& s = X11();
  if (!platIsGuiThread() || !s.dpy) return false;
  // Only sent messages run here; what the drain queues stays for the message loop.
  ServeSent(s);
  DrainX(s);
  return true;
}

static int WaitPrepare(pollfd* fds) {
  X11State& s = X11();
  {
    std::lock_guard<std::mutex> lock(s.queueMutex);
    // Posted messages are not tested, unlike in Wait: this wait does not dispatch them, so they
    // would keep it from ever blocking.
    if (!s.sent.empty()) return -1;
  }
  // As in Wait: XPending must be the last thing before poll().
  if (XPending(s.dpy) > 0) return -1;
  fds[0] = pollfd{ConnectionNumber(s.dpy), POLLIN, 0};
  // The wake-up descriptor must stay last, as WaitWoken finds it at count - 1.
  fds[1] = pollfd{s.wakeFd, POLLIN, 0};
  return 2;
}

// The wake-up count is taken, so that the next wait blocks again; what it announced is served
// at the top of the wait's loop (posted messages stay for the message loop).
static void WaitWoken(const pollfd* fds, int count) {
  if (fds[count - 1].revents & POLLIN) {
    uint64_t n;
    [[maybe_unused]] ssize_t got = read(X11().wakeFd, &n, sizeof n);
  }
}

const PlatWaitGui kX11WaitGui = {WaitServe, WaitPrepare, WaitWoken};

void platPostQuitMessage(int exitCode) {
  X11State& s = X11();
  // Two calls before the loop takes the quit give a single WM_QUIT with the later code.
  s.quitPosted = true;
  s.quitCode = exitCode;
  std::lock_guard<std::mutex> lock(s.queueMutex);
  X11Wake();
}

// ---- Send, post ----------------------------------------------------------------------------

intptr_t platSendMessage(PlatWnd hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  X11State& s = X11();
  if (platIsGuiThread()) {
    // On the GUI thread the procedure is called directly, ahead of everything queued.
    if (!X11Live(hwnd) || hwnd->destroying) return 0;
    return hwnd->proc(hwnd, message, wParam, lParam);
  }
  PlatPendingSend p;
  p.msg = PlatMsg{hwnd, message, wParam, lParam, platTickCount()};
  std::unique_lock<std::mutex> lock(s.queueMutex);
  // Other threads look the handle up in the live set under the lock and do not dereference it.
  if (!hwnd || !s.live.count(hwnd)) return 0;
  s.sent.push_back(&p);
  X11Wake();
  // The wait releases the mutex so that ServeSent can take the entry; the predicate ignores
  // wake-ups meant for other senders. The caller must not hold a lock the window procedure needs,
  // or both threads stop.
  s.sendDone.wait(lock, [&p] { return p.done; });
  return p.result;
}

bool platPostMessage(PlatWnd hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  X11State& s = X11();
  {
    std::lock_guard<std::mutex> lock(s.queueMutex);
    if (!hwnd || !s.live.count(hwnd)) return false;
    s.posted.push_back(PlatMsg{hwnd, message, wParam, lParam, platTickCount()});
    X11Wake();
  }
  return true;
}

bool platIsWindow(PlatWnd hwnd) {
  X11State& s = X11();
  // The destroying flag is read on the GUI thread only; other threads rely on the live set alone.
  if (platIsGuiThread()) return X11Live(hwnd) && !hwnd->destroying;
  std::lock_guard<std::mutex> lock(s.queueMutex);
  return hwnd && s.live.count(hwnd) != 0;
}

// ---- Timers --------------------------------------------------------------------------------

bool platSetTimer(PlatWnd hwnd, uintptr_t id, uint32_t intervalMs) {
  X11State& s = X11();
  if (!X11Live(hwnd)) return false;
  // The minimum matters for an interval of 0, which would always be due and keep the loop from
  // blocking.
  const uint32_t interval = std::max<uint32_t>(intervalMs, 10);
  for (PlatTimer& t : s.timers) {
    // Setting an existing timer again restarts it with the new interval instead of adding a second
    // one.
    if (t.hwnd == hwnd && t.id == id) {
      t.interval = interval;
      t.due = platTickCount() + interval;
      return true;
    }
  }
  s.timers.push_back(PlatTimer{hwnd, id, interval, platTickCount() + interval});
  return true;
}

bool platKillTimer(PlatWnd hwnd, uintptr_t id) {
  X11State& s = X11();
  const size_t before = s.timers.size();
  // Timer messages are made in Fetch and not stored, so none is left in a queue after the kill.
  std::erase_if(s.timers, [&](const PlatTimer& t) { return t.hwnd == hwnd && t.id == id; });
  return s.timers.size() != before;
}

// ---- Default window procedure --------------------------------------------------------------

intptr_t platDefWindowProc(PlatWnd hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  X11State& s = X11();
  if (!X11Live(hwnd)) return 0;
  switch (message) {
    case WM_CLOSE:
      platDestroyWindow(hwnd);
      return 0;
    case WM_PAINT:
      // Also covers a WM_PAINT sent directly, for which Fetch has not cleared the flag.
      hwnd->needPaint = false;
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are reserved for the system: 0xF012 is handled as
      // 0xF010.
      switch (wParam & 0xFFF0) {
        case SC_MINIMIZE: platShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: platShowWindow(hwnd, SW_MAXIMIZE); break;
        case SC_RESTORE: platShowWindow(hwnd, SW_RESTORE); break;
        // Posted, not carried out here, so that the window's own procedure sees WM_CLOSE and can
        // refuse it.
        case SC_CLOSE: platPostMessage(hwnd, WM_CLOSE, 0, 0); break;
        default: break;
      }
      return 0;
    case WM_NCLBUTTONDOWN: {
      // Moving by the caption: the window manager moves the window (_NET_WM_MOVERESIZE);
      // without one nothing happens.
      if (wParam != HTCAPTION || !hwnd->xwin || !s.hasWindowManager) return 0;
      int x = 0, y = 0;
      platGetCursorPos(&x, &y);
      // The button press gave this client an automatic pointer grab; while it lasts the window
      // manager cannot take the pointer for the move.
      XUngrabPointer(s.dpy, CurrentTime);
      XEvent ev{};
      ev.xclient.type = ClientMessage;
      ev.xclient.window = hwnd->xwin;
      ev.xclient.message_type = s.atoms.netWmMoveResize;
      ev.xclient.format = 32;
      ev.xclient.data.l[0] = x;
      ev.xclient.data.l[1] = y;
      ev.xclient.data.l[2] = 8;  // _NET_WM_MOVERESIZE_MOVE
      ev.xclient.data.l[3] = 1;  // the left button
      ev.xclient.data.l[4] = 1;  // asked by an application
      XSendEvent(s.dpy, s.root, False, SubstructureNotifyMask | SubstructureRedirectMask, &ev);
      // XSendEvent only fills Xlib's buffer; the flush starts the move without waiting for the
      // next trip through the loop.
      XFlush(s.dpy);
      return 0;
    }
    default:
      static_cast<void>(lParam);
      return 0;
  }
}
