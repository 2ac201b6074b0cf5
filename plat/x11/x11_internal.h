// x11_internal.h - state shared by the X11 files of the platform layer (not for other folders).
//
// The display, its atoms and every window record belong to the GUI thread. The cross-thread
// queue (posted messages, waiting sends) and the set of live windows are guarded by
// X11State::queueMutex, so that other threads can test a handle and queue to it.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <GL/glx.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "plat/gui/window.h"

struct PlatWindow {
  Window xwin = 0;
  Colormap colormap = 0;
  PlatWndProc proc = nullptr;
  PlatWnd owner = nullptr;
  uint32_t style = 0, exStyle = 0;
  std::string title;                  // code page 1251
  int x = 0, y = 0, width = 1, height = 1;   // client rectangle, screen coordinates
  int frameLeft = 0, frameRight = 0, frameTop = 0, frameBottom = 0;
  int minWidth = 0, minHeight = 0;
  PlatRect restore{};                 // rectangle before maximising without window manager
  GLXFBConfig fbconfig = nullptr;
  int pixelFormat = 0;                // 1-based index into the display's config list; 0 = none
  bool visible = false;               // shown by platShowWindow
  bool mapped = false;                // MapNotify seen
  bool activateOnMap = false;
  bool enabled = true;
  bool zoomed = false, iconic = false;
  bool needPaint = false;
  bool destroying = false;
  PlatCursor cursor = 0;
};

// A send from another thread, waiting on its own stack for the GUI thread.
struct PlatPendingSend {
  PlatMsg msg;
  intptr_t result = 0;
  bool done = false;
};

// A message made from an X event; a key message carries the key state after it, so that the
// state goes wherever the message goes (taken, or dropped with its window).
struct X11Queued {
  PlatMsg msg;
  std::optional<std::array<uint8_t, 256>> keys;
};

struct PlatTimer {
  PlatWnd hwnd;
  uintptr_t id;
  uint32_t interval;
  uint32_t due;
};

struct X11Atoms {
  Atom wmProtocols, wmDeleteWindow, netWmPing, netWmName, utf8String, netWmState,
      netWmStateMaximizedVert, netWmStateMaximizedHorz, netWmStateHidden, netWmWindowType,
      netWmWindowTypeNormal, netWmWindowTypeDialog, netWmMoveResize, netActiveWindow,
      netFrameExtents, netWmIcon, netSupportingWmCheck, motifWmHints, wmState, clipboard, targets,
      text, platClipData, incr;
};

// The last button press, for double clicks.
struct X11Click {
  PlatWnd hwnd = nullptr;
  unsigned button = 0;
  Time time = 0;
  int x = 0, y = 0;
};

// One incremental transfer we serve (x11_clipboard.cpp): the requestor deletes the property to
// ask for the next piece; an empty piece ends it.
struct X11IncrServe {
  Window requestor;
  Atom property, type;
  std::string data;
  size_t sent;
};

// Everything the X11 files keep, in one record. X11Reset puts every field of a display session
// back to its start (at platClose), so that nothing of one session reaches the next: no click
// or key of a window that is gone, no clipboard window of a closed connection.
struct X11State {
  Display* dpy = nullptr;            // null while closed
  Display* retained = nullptr;       // the connection kept over a close (x11_display.cpp)
  int screen = 0;
  Window root = 0;
  int wakeFd = -1;                    // eventfd: another thread queued something (queueMutex)
  std::atomic<std::thread::id> guiThread{};
  X11Atoms atoms{};
  bool hasWindowManager = false;

  // GUI thread only.
  std::vector<PlatWnd> windows;       // creation order
  std::deque<X11Queued> local;        // messages made from X events on the GUI thread
  std::vector<PlatTimer> timers;
  bool quitPosted = false;
  int quitCode = 0;
  PlatWnd active = nullptr;
  PlatWnd pointerWindow = nullptr;
  PlatWnd capture = nullptr;
  GLXFBConfig* configs = nullptr;     // every config of the screen; pixel formats index it
  int configCount = 0;
  XContext context = 0;               // X window -> PlatWindow
  Cursor cursors[4] = {};
  X11Click lastClick;                 // x11_loop.cpp: double clicks
  PlatWnd lastDeactivated = nullptr;  // x11_loop.cpp: the window WM_ACTIVATE names
  uint8_t keyState[256] = {};         // x11_keyboard.cpp: bit 7 down, bit 0 toggled, per virtual key
  uint8_t vkKeycode[256] = {};        // x11_keyboard.cpp: last X key code of each virtual key
  // x11_keyboard.cpp: the key state as of the key message taken last, which the state calls
  // answer (a handler sees the keys held when its message was made, also when the loop has read
  // later events). Each key message still queued carries the state after it.
  uint8_t keySeen[256] = {};
  Window clipWindow = 0;              // x11_clipboard.cpp: owns the selection, receives answers
  std::string clipText;               // x11_clipboard.cpp: what we serve, code page 1251
  Atom clipWanted = 0;                // x11_clipboard.cpp: the target of the request in progress
  bool clipAnswered = false;          // x11_clipboard.cpp: the owner's SelectionNotify for it arrived
  XSelectionEvent clipAnswer{};
  bool clipPiece = false;             // x11_clipboard.cpp: a piece of an incremental answer arrived
  std::vector<X11IncrServe> clipServing;  // x11_clipboard.cpp: transfers we serve
  int rendererAccelerated = -1;       // x11_glx.cpp: 1 or 0 once asked of this display, -1 before

  // Of the process, kept over a close (X11Reset leaves them):
  std::vector<unsigned long> icon;    // x11_window.cpp: the program icon as _NET_WM_ICON carries
                                      // it (format-32 items travel as longs in Xlib)
  PlatDisplayLostHook displayLostHook = nullptr;  // x11_display.cpp
  std::atomic<bool> displayLost{false};  // x11_display.cpp: the connection broke; the process ends
  std::string openError;              // x11_display.cpp: why the last platOpen failed, "" after success

  // Error trap (x11_display.cpp); Xlib calls the handler on whichever thread met the error.
  std::atomic<int> trapDepth{0};
  std::atomic<int> trapError{0};

  // Guarded by queueMutex.
  std::mutex queueMutex;
  std::condition_variable sendDone;
  std::unordered_set<PlatWnd> live;
  std::deque<PlatMsg> posted;
  std::deque<PlatPendingSend*> sent;
};

X11State& X11();
void X11Reset(X11State& s);        // every session field back to its start
PlatWindow* X11Find(Window w);     // the record of one of our X windows, or null
bool X11Live(PlatWnd hwnd);        // GUI thread: is the record one of ours?
void X11Wake();                    // wakes the loop from any thread
extern const PlatWaitGui kX11WaitGui;  // the loop's part of platWait, installed by platOpen
// Queues a message made on the GUI thread (from an X event).
void X11Queue(PlatWnd hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Dispatches what is waiting for the program's windows, a posted quit excepted (GUI thread,
// while a modal box is up).
void X11DispatchWhileModal();
// Creates the X window of a record with a visual (null = the screen's default).
bool X11CreateXWindow(PlatWindow* w, XVisualInfo* visual);
// Error trap around calls that may raise an X error (GLX, focus, foreign windows): the code
// of the first error since X11TrapBegin, 0 when none.
void X11TrapBegin();
int X11TrapEnd();

// Event translation, keyboard, clipboard: each file handles the events of its subject and
// returns true when the event was its own.
bool X11KeyEvent(XEvent* ev, PlatWindow* w);
void X11KeyboardResync();
// The loop took a key message made from an X event off its queue: its state is the one seen now.
void X11KeyMessageTaken(const std::array<uint8_t, 256>& keys);
// Queued messages were dropped (with their window, or all at the end of a session).
void X11KeyMessagesDropped();
size_t X11KeyMessagesQueued();
bool X11ClipboardEvent(XEvent* ev);
void X11ClipboardReset();
