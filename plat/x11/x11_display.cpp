// x11_display.cpp - the display connection of the platform layer: open and close, atoms, the
// wake-up eventfd, the X error trap, screen size and the monotonic tick count.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "Common/clib/common_lib.h"
#include "plat/gui/message_box.h"
#include "plat/plat_sys.h"
#include "plat/x11/x11_internal.h"

namespace {

X11State gState;

// ---- Error trap ----------------------------------------------------------------------------
// Errors raised by calls that are expected to fail sometimes (GLX, focus, foreign windows) are
// recorded instead of ending the process; any other error is logged.
int OnXError(Display* dpy, XErrorEvent* ev) {
  if (gState.trapDepth.load() > 0) {
    int expected = 0;
    gState.trapError.compare_exchange_strong(expected, ev->error_code);
    return 0;
  }
  char text[128];
  XGetErrorText(dpy, ev->error_code, text, sizeof text);
  LogMessage("X error: %s (request %d.%d)", text, ev->request_code, ev->minor_code);
  return 0;
}

// ---- Lost connection -----------------------------------------------------------------------
// Xlib ends the process when its I/O error handler returns, and would do so through exit(),
// running destructors under threads that still work: the handler never returns. It frees the
// threads waiting for the GUI thread (their sends fail from now on), lets the program close
// what it holds, and ends the process.

int OnXIOError(Display* dpy) {
  X11State& s = gState;
  if (s.displayLost.exchange(true)) {
    // Another thread met the loss first and ends the process.
    for (;;) pause();
  }
  {
    std::lock_guard<std::mutex> lock(s.queueMutex);
    for (PlatPendingSend* p : s.sent) p->done = true;
    s.sent.clear();
    s.live.clear();
  }
  s.sendDone.notify_all();
  const char* name = dpy ? DisplayString(dpy) : "";
  if (s.displayLostHook) s.displayLostHook(name);
  else LogMessage("Display %s lost: the connection to the X server is gone", name);
  _exit(1);
}

void InternAtoms(Display* dpy, X11Atoms& a) {
  struct { Atom* slot; const char* name; } const names[] = {
      {&a.wmProtocols, "WM_PROTOCOLS"}, {&a.wmDeleteWindow, "WM_DELETE_WINDOW"},
      {&a.netWmPing, "_NET_WM_PING"}, {&a.netWmName, "_NET_WM_NAME"},
      {&a.utf8String, "UTF8_STRING"}, {&a.netWmState, "_NET_WM_STATE"},
      {&a.netWmStateMaximizedVert, "_NET_WM_STATE_MAXIMIZED_VERT"},
      {&a.netWmStateMaximizedHorz, "_NET_WM_STATE_MAXIMIZED_HORZ"},
      {&a.netWmStateHidden, "_NET_WM_STATE_HIDDEN"},
      {&a.netWmWindowType, "_NET_WM_WINDOW_TYPE"},
      {&a.netWmWindowTypeNormal, "_NET_WM_WINDOW_TYPE_NORMAL"},
      {&a.netWmWindowTypeDialog, "_NET_WM_WINDOW_TYPE_DIALOG"},
      {&a.netWmMoveResize, "_NET_WM_MOVERESIZE"}, {&a.netActiveWindow, "_NET_ACTIVE_WINDOW"},
      {&a.netFrameExtents, "_NET_FRAME_EXTENTS"}, {&a.netWmIcon, "_NET_WM_ICON"},
      {&a.netSupportingWmCheck, "_NET_SUPPORTING_WM_CHECK"},
      {&a.motifWmHints, "_MOTIF_WM_HINTS"}, {&a.wmState, "WM_STATE"},
      {&a.clipboard, "CLIPBOARD"}, {&a.targets, "TARGETS"}, {&a.text, "TEXT"},
      {&a.platClipData, "TORVIK_CLIPBOARD"}, {&a.incr, "INCR"},
  };
  for (const auto& n : names) *n.slot = XInternAtom(dpy, n.name, False);
}

bool DetectWindowManager(X11State& s) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  bool found = false;
  X11TrapBegin();
  if (XGetWindowProperty(s.dpy, s.root, s.atoms.netSupportingWmCheck, 0, 1, False, XA_WINDOW,
                         &type, &format, &count, &after, &data) == Success &&
      data && count == 1)
    found = true;
  if (data) XFree(data);
  X11TrapEnd();
  return found;
}

}  // namespace

X11State& X11() { return gState; }

void X11TrapBegin() {
  if (gState.dpy) XSync(gState.dpy, False);
  if (gState.trapDepth.fetch_add(1) == 0) gState.trapError.store(0);
}

int X11TrapEnd() {
  if (gState.dpy) XSync(gState.dpy, False);
  gState.trapDepth.fetch_sub(1);
  return gState.trapError.load();
}

// Called with queueMutex held (the descriptor changes only under it).
void X11Wake() {
  if (gState.wakeFd >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(gState.wakeFd, &one, sizeof one);
  }
}

bool platOpen() {
  X11State& s = gState;
  if (s.dpy) return true;
  // Without the wake-up descriptor every message from another thread would wait for the next
  // X event: no loop at all is better than one that loses wake-ups.
  const int wakeFd = platSys.eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd < 0) {
    LogMessage("Can`t create the wake-up event of the message loop: %s", strerror(errno));
    return false;
  }
  XInitThreads();
  errno = 0;
  Display* dpy = s.retained ? s.retained : XOpenDisplay(nullptr);
  if (!dpy) {
    const int error = errno;
    const char* name = getenv("DISPLAY");
    if (!name || !*name) s.openError = "Can`t open the display: DISPLAY is not set";
    else
      s.openError = std::string("Can`t open display \"") + name + "\": " +
                   (error ? strerror(error) : "the X server refused the connection");
    close(wakeFd);
    return false;
  }
  s.openError.clear();
  s.retained = nullptr;
  s.dpy = dpy;
  s.screen = DefaultScreen(dpy);
  s.root = RootWindow(dpy, s.screen);
  {
    std::lock_guard<std::mutex> lock(s.queueMutex);
    s.wakeFd = wakeFd;
  }
  s.guiThread = std::this_thread::get_id();
  s.context = XUniqueContext();
  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnXIOError);
  InternAtoms(dpy, s.atoms);
  s.hasWindowManager = DetectWindowManager(s);
  Bool supported = False;
  XkbSetDetectableAutoRepeat(dpy, True, &supported);
  XSelectInput(dpy, s.root, StructureNotifyMask);
  if (!s.configs) s.configs = glXGetFBConfigs(dpy, s.screen, &s.configCount);
  X11KeyboardResync();
  ClibSetSystemMessageBox(platMessageBox);
  platSetWaitGui(&kX11WaitGui);
  return true;
}

void platClose() {
  X11State& s = gState;
  if (!s.dpy) return;
  while (!s.windows.empty()) platDestroyWindow(s.windows.back());
  {
    std::lock_guard<std::mutex> lock(s.queueMutex);
    for (PlatPendingSend* p : s.sent) p->done = true;
    s.sent.clear();
    s.posted.clear();
    s.live.clear();
    if (s.wakeFd >= 0) close(s.wakeFd);
    s.wakeFd = -1;
  }
  s.sendDone.notify_all();
  X11ClipboardReset();
  for (Cursor& c : s.cursors) {
    if (c) XFreeCursor(s.dpy, c);
    c = 0;
  }
  // The connection itself stays open for the rest of the process, with the GL driver that
  // the configurations loaded for it: closing it unloads the driver, loading it again costs
  // about 100 ms at the next start, and tools that follow the driver's code (the thread
  // sanitizer) cannot follow an unload. Its events left for the destroyed windows are
  // dropped at the next start.
  s.retained = s.dpy;
  s.dpy = nullptr;
  X11Reset(s);
}

void X11Reset(X11State& s) {
  s.local.clear();
  s.timers.clear();
  s.quitPosted = false;
  s.quitCode = 0;
  s.active = s.pointerWindow = s.capture = nullptr;
  s.guiThread = std::thread::id();
  s.lastClick = X11Click{};
  s.lastDeactivated = nullptr;
  memset(s.keyState, 0, sizeof s.keyState);
  memset(s.vkKeycode, 0, sizeof s.vkKeycode);
  X11KeyMessagesDropped();  // after the state it copies was cleared
  s.clipWindow = 0;
  s.clipText.clear();
  s.clipWanted = 0;
  s.clipAnswered = false;
  s.clipAnswer = XSelectionEvent{};
  s.clipPiece = false;
  s.clipServing.clear();
  s.rendererAccelerated = -1;
  s.trapDepth.store(0);
  s.trapError.store(0);
}

bool platIsOpen() { return gState.dpy != nullptr; }

const char* platOpenError() { return gState.openError.c_str(); }

void platSetDisplayLostHook(PlatDisplayLostHook hook) { gState.displayLostHook = hook; }

int platScreenWidth() { return gState.dpy ? DisplayWidth(gState.dpy, gState.screen) : 0; }
int platScreenHeight() { return gState.dpy ? DisplayHeight(gState.dpy, gState.screen) : 0; }

bool platIsGuiThread() { return std::this_thread::get_id() == gState.guiThread.load(); }

uint32_t platTickCount() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + ts.tv_nsec / 1000000);
}
