// window.h - top-level windows and the message loop of the platform layer (X11).
//
// One X window per platform window; X events become the window messages of plat/gui/messages.h
// and reach the window's procedure. The display is used by one thread, the GUI thread (the
// thread that opened it); other threads reach it only through platSendMessage /
// platPostMessage, which queue the message and wake the loop through an eventfd polled
// together with the X connection.
//
// Provides: display start and end, windows (create, destroy, placement, show/hide, enable,
// title, decorations from the style bits, minimum size, transient owner), the message loop
// (get, peek, wait, dispatch, quit; its part of platWait on the GUI thread), cross-thread send
// and post, timers, cursors, pointer position and capture, moving a window through the window
// manager, the program icon.
// Leaves out: child windows inside other windows (every toolkit window is top-level), menus,
// scroll bars (the scroll-bar style bits only ask for a sizing frame), WM_ENTERSIZEMOVE and
// WM_EXITSIZEMOVE (X reports no size/move loop).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "plat/wait.h"
#include "plat/gui/messages.h"

// ---- Display -------------------------------------------------------------------------------
// Opens the display named by DISPLAY (idempotent) and installs the X11 message box as the
// common library's system box. false without a display, and (logged) when the wake-up
// descriptor of the loop cannot be had.
bool platOpen();
// Destroys every remaining window, fails every pending cross-thread send and closes the display.
void platClose();
bool platIsOpen();
// Why the last platOpen found no display (the display's name and the system's reason); empty
// after a successful open.
const char* platOpenError();
// Called once when the connection to the X server is lost, on the thread that found out, with
// the display's name; the process then ends with exit code 1. Sends from other threads fail
// from then on, so the hook can stop threads that wait for the GUI thread. It must not use the
// display. Without a hook the loss is logged.
using PlatDisplayLostHook = void (*)(const char* display);
void platSetDisplayLostHook(PlatDisplayLostHook hook);
// Screen size in pixels (0 x 0 without a display).
int platScreenWidth();
int platScreenHeight();

// ---- Windows -------------------------------------------------------------------------------
struct PlatWindowDesc {
  int x, y, width, height;  // outer rectangle on the screen
  const char* title;        // code page 1251, or null
  uint32_t style;           // WS_* bits
  uint32_t exStyle;         // WS_EX_* bits
  PlatWnd owner;            // transient owner, or null
  PlatWndProc proc;
  void* createParam;        // handed to WM_CREATE as lParam
};

// Creates the window record and sends WM_GETMINMAXINFO and WM_CREATE; the X window itself is
// made when a pixel format is set on it during WM_CREATE (platGlxSetPixelFormat), otherwise
// right after WM_CREATE with the default visual. A WM_CREATE result of -1 fails the creation.
PlatWnd platCreateWindow(const PlatWindowDesc* desc);
// Sends WM_DESTROY, fails the cross-thread sends still queued for the window, frees it.
bool platDestroyWindow(PlatWnd hwnd);
bool platIsWindow(PlatWnd hwnd);
bool platShowWindow(PlatWnd hwnd, int command);  // SW_*; returns the previous visibility
bool platIsWindowVisible(PlatWnd hwnd);
bool platIsZoomed(PlatWnd hwnd);
bool platIsIconic(PlatWnd hwnd);
// Sends WM_PAINT at once when the window is visible and has an area to paint.
void platUpdateWindow(PlatWnd hwnd);
void platInvalidate(PlatWnd hwnd);
bool platSetWindowText(PlatWnd hwnd, const char* text);  // code page 1251
const char* platGetWindowText(PlatWnd hwnd);  // the title (code page 1251), null for no window
bool platEnableWindow(PlatWnd hwnd, bool enable);
bool platIsWindowEnabled(PlatWnd hwnd);
uint32_t platGetStyle(PlatWnd hwnd);
// Outer rectangle in screen coordinates / client rectangle (left = top = 0).
bool platGetWindowRect(PlatWnd hwnd, PlatRect* out);
bool platGetClientRect(PlatWnd hwnd, PlatRect* out);
// Frame of a client rectangle for the style: the window manager's frame extents when known.
void platAdjustWindowRect(PlatRect* rect, uint32_t style);
bool platSetWindowPos(PlatWnd hwnd, int x, int y, int width, int height, uint32_t flags);
// Asks the window procedure for WM_GETMINMAXINFO again and passes the minimum size on.
void platUpdateSizeHints(PlatWnd hwnd);
bool platScreenToClient(PlatWnd hwnd, int* x, int* y);
bool platClientToScreen(PlatWnd hwnd, int* x, int* y);
PlatWnd platGetActiveWindow();
// The icon of every window of the program (_NET_WM_ICON), for the windows that exist and every
// later one; kept over platClose. images: one or more images, each its width, its height and
// width x height pixels, 0xAARRGGBB (alpha not premultiplied), top row first. count = 0 takes
// the icon away.
void platSetProgramIcon(const uint32_t* images, size_t count);
uint32_t platWindowId(PlatWnd hwnd);  // the X window id (0 = none yet), for tests and tools

// ---- Messages ------------------------------------------------------------------------------
// From the GUI thread: calls the window procedure at once. From another thread: queues the
// message, wakes the loop and waits until the GUI thread has handled it; 0 when the window is
// or becomes invalid, or the display closes, before it is handled.
intptr_t platSendMessage(PlatWnd hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Queues the message for the loop, from any thread. false when the window is invalid.
bool platPostMessage(PlatWnd hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam);
void platPostQuitMessage(int exitCode);
// Blocks until a message is there; false on WM_QUIT. Sent messages are handled inside.
bool platGetMessage(PlatMsg* msg);
// Non-blocking; remove = take the message off the queue.
bool platPeekMessage(PlatMsg* msg, bool remove);
// Blocks until a new message is available.
void platWaitMessage();
intptr_t platDispatchMessage(const PlatMsg* msg);
intptr_t platDefWindowProc(PlatWnd hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Handles the cross-thread sends waiting for the GUI thread, without any other message.
void platServeSentMessages();

// Is the calling thread the GUI thread?
bool platIsGuiThread();

// ---- Timers --------------------------------------------------------------------------------
// WM_TIMER with wParam = id every intervalMs on the window; setting an existing id restarts it.
bool platSetTimer(PlatWnd hwnd, uintptr_t id, uint32_t intervalMs);
bool platKillTimer(PlatWnd hwnd, uintptr_t id);

// ---- Pointer and cursors -------------------------------------------------------------------
using PlatCursor = uintptr_t;  // 0 = none
PlatCursor platLoadCursor(int idc);  // IDC_ARROW, IDC_IBEAM, IDC_CROSS, IDC_UPARROW
// Shows the cursor over the window that last received a pointer message; returns the previous.
PlatCursor platSetCursor(PlatCursor cursor);
bool platGetCursorPos(int* x, int* y);
// The window of this process at a screen point (topmost), or null.
PlatWnd platWindowFromPoint(int x, int y);
PlatWnd platSetCapture(PlatWnd hwnd);
bool platReleaseCapture();
PlatWnd platGetCapture();

// ---- Time ----------------------------------------------------------------------------------
uint32_t platTickCount();  // monotonic milliseconds, wrapping
