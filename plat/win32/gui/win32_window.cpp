// win32_window.cpp - windows of class "ZR_GW" and the message loop on the system's own:
// messages reach the toolkit's procedure with the system's values; the few whose parameters
// carry system records (WM_CREATE, WM_GETMINMAXINFO) or window handles get the layer's.
//
//   1. The layer's state and the window procedure
//   2. Display (the class) and windows
//   3. Messages, timers, pointer and cursors
#include "plat/gui/window.h"

#include <algorithm>

#include "Common/clib/common_lib.h"
#include "plat/gui/message_box.h"
#include "plat/win32/gui/win32_internal.h"
#include "plat/win32/wide.h"

namespace {

// Runs the layer's windows over system windows: each HWND keeps its PlatWindow record in
// GWLP_USERDATA, and WindowProc turns system messages into calls of the record's proc. The set
// gState.live, guarded by gState.lock, tells which records still exist, and calls on a window
// check it before they touch the HWND. platOpen must come first; it registers the class and makes
// the calling thread the GUI thread. platCreateWindow makes a record and WM_NCDESTROY frees it. A
// message goes from platGetMessage or platPeekMessage through platDispatchMessage to WindowProc,
// and what the toolkit does not handle can go on to platDefWindowProc.
const wchar_t kClassName[] = L"ZR_GW";

// ---- 1. The layer's state and the window procedure -----------------------------------------

Win32State gState;

// The other window of WM_ACTIVATE and WM_SETCURSOR as the layer's window (0 when not ours).
uintptr_t Ours(uintptr_t hwnd) { return reinterpret_cast<uintptr_t>(Win32Find(reinterpret_cast<HWND>(hwnd))); }

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  PlatWindow* w = Win32Find(hwnd);
  // Messages arrive while CreateWindowExW is still running, before it has returned the handle. The
  // first of them ties the record to its HWND; it can be WM_GETMINMAXINFO, ahead of WM_NCCREATE,
  // so the tie is made for whatever message comes first.
  if (!w && gState.creating) {
    w = gState.creating;
    w->hwnd = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(w));
  }
  if (!w) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_NCCREATE:
      // With CS_OWNDC this device context stays the same for the window's whole life, so it is
      // fetched once and not released. It is ready before WM_CREATE, where the toolkit's procedure
      // may already need it.
      w->dc = GetDC(hwnd);
      return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_CREATE:
      // The procedure gets the caller's createParam in place of the system's CREATESTRUCT. Its
      // result goes back to the system, so -1 makes the creation fail.
      return w->proc(w, WM_CREATE, 0, reinterpret_cast<intptr_t>(w->createParam));
    case WM_GETMINMAXINFO: {
      MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lParam);
      // The limits were asked from the procedure earlier and are only copied here. A limit of 0
      // keeps the system's value: with minWidth 640 and minHeight 0 only the width is limited by
      // the program.
      if (w->minWidth > 0) info->ptMinTrackSize.x = w->minWidth;
      if (w->minHeight > 0) info->ptMinTrackSize.y = w->minHeight;
      return 0;
    }
    case WM_PAINT: {
      const LRESULT r = w->proc(w, WM_PAINT, wParam, lParam);
      // Until the window is validated the system keeps sending WM_PAINT. This comes after the
      // procedure, so it also clears areas that were invalidated during the painting.
      ValidateRect(hwnd, nullptr);
      return r;
    }
    case WM_ERASEBKGND:
      return 1;  // GL paints every pixel
    case WM_ACTIVATE:
      return w->proc(w, message, wParam, static_cast<intptr_t>(Ours(static_cast<uintptr_t>(lParam))));
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT) {
        // The procedure runs first so that a platSetCursor inside it already counts for the
        // SetCursor below. Its result is not used; TRUE ends the handling. Outside the client area
        // the system shows its own cursors, such as the sizing arrows.
        w->proc(w, message, Ours(wParam), lParam);
        if (gState.cursor) SetCursor(gState.cursor);
        return TRUE;
      }
      return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_NCDESTROY: {
      {
        // This is the last message of a window. The record leaves the live set under the lock
        // before it is deleted, so a later lookup of the old pointer fails without reading freed
        // memory. The procedure does not see this message, but it did get WM_DESTROY while the
        // record was still live.
        std::lock_guard<std::mutex> guard(gState.lock);
        gState.live.erase(w);
      }
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      delete w;
      return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    default:
      return w->proc(w, message, wParam, lParam);
  }
}

// The layer's part of a wait on the GUI thread (plat/wait.h): the cross-thread sends.
bool WaitServe() {
  // Only the thread that owns the windows can serve messages sent to them, so a wait on another
  // thread gets false.
  if (!platIsGuiThread()) return false;
  platServeSentMessages();
  return true;
}

const PlatWaitGui kWin32WaitGui = {WaitServe, nullptr, nullptr};

HWND Native(PlatWnd w) { return Win32Live(w) ? w->hwnd : nullptr; }

}  // namespace

Win32State& Win32() { return gState; }

PlatWindow* Win32Find(HWND hwnd) {
  if (!hwnd) return nullptr;
  // A window of another program or class may hold anything in its user data, so the value is only
  // looked up in the live set and not followed.
  PlatWindow* w = reinterpret_cast<PlatWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  std::lock_guard<std::mutex> guard(gState.lock);
  return w && gState.live.count(w) ? w : nullptr;
}

bool Win32Live(PlatWnd w) {
  std::lock_guard<std::mutex> guard(gState.lock);
  // The order matters: w->hwnd is read only after the set has confirmed the record. A record whose
  // window is still being created has no hwnd yet and does not count as live.
  return w && gState.live.count(w) && w->hwnd;
}

// ---- 2. Display (the class) and windows ----------------------------------------------------

bool platOpen() {
  if (gState.open) return true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_OWNDC | CS_DBLCLKS;  // one device context per window for its GL context
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kClassName;
  gState.windowClass = RegisterClassExW(&wc);
  if (!gState.windowClass) {
    gState.openError = "Can`t register the window class: system error " + std::to_string(GetLastError());
    return false;
  }
  gState.openError.clear();
  gState.guiThread = GetCurrentThreadId();
  gState.open = true;
  ClibSetSystemMessageBox(platMessageBox);
  platSetWaitGui(&kWin32WaitGui);
  return true;
}

void platClose() {
  if (!gState.open) return;
  // The handles are copied first because DestroyWindow runs WM_NCDESTROY, which takes the same
  // lock and erases from the same set. Destroying inside the loop over gState.live would deadlock.
  std::vector<HWND> windows;
  {
    std::lock_guard<std::mutex> guard(gState.lock);
    for (PlatWindow* w : gState.live) windows.push_back(w->hwnd);
  }
  // Destroying an owner also destroys the windows it owns, so a handle from the list may be gone
  // by its turn. The class can be unregistered only when no window of it is left.
  for (HWND hwnd : windows)
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
  // Sends still waiting for destroyed windows are answered (0) by serving them once.
  platServeSentMessages();
  platSetWaitGui(nullptr);
  UnregisterClassW(kClassName, GetModuleHandleW(nullptr));
  gState.open = false;
  gState.guiThread = 0;
}

bool platIsOpen() { return gState.open; }
const char* platOpenError() { return gState.openError.c_str(); }
void platSetDisplayLostHook(PlatDisplayLostHook) {}  // the system's windows do not go away
int platScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }
int platScreenHeight() { return GetSystemMetrics(SM_CYSCREEN); }
bool platIsGuiThread() { return gState.open && GetCurrentThreadId() == gState.guiThread.load(); }
// Milliseconds in 32 bits wrap to 0 after about 49.7 days, so times should be compared by their
// unsigned difference.
uint32_t platTickCount() { return GetTickCount(); }

PlatWnd platCreateWindow(const PlatWindowDesc* d) {
  if (!gState.open || !d || !d->proc || (d->owner && !Win32Live(d->owner))) return nullptr;
  PlatWindow* w = new PlatWindow;
  w->proc = d->proc;
  w->title = d->title ? d->title : "";
  w->createParam = d->createParam;
  {
    std::lock_guard<std::mutex> guard(gState.lock);
    gState.live.insert(w);
  }
  PlatMinMaxInfo mmi{0, 0};
  // The procedure is asked directly, with the layer's own record, because the window does not
  // exist yet. The limits must be known before CreateWindowExW, which can already send
  // WM_GETMINMAXINFO.
  w->proc(w, WM_GETMINMAXINFO, 0, reinterpret_cast<intptr_t>(&mmi));
  w->minWidth = mmi.minTrackWidth;
  w->minHeight = mmi.minTrackHeight;
  gState.creating = w;
  // WS_VISIBLE is held back so that the window appears only below, after its icon is set and
  // gState.creating is cleared.
  HWND hwnd = CreateWindowExW(d->exStyle, kClassName, WideFromCp1251(w->title).c_str(), d->style & ~WS_VISIBLE, d->x,
                              d->y, std::max(1, d->width), std::max(1, d->height), d->owner ? d->owner->hwnd : nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
  gState.creating = nullptr;
  if (!hwnd) {
    // A failed creation has freed the record already when the window existed for a moment.
    std::lock_guard<std::mutex> guard(gState.lock);
    // If WM_NCDESTROY has already freed the record, erase finds nothing and w serves only as a
    // key. If no message ever reached the record, it is still in the set and is deleted here.
    if (gState.live.erase(w)) delete w;
    return nullptr;
  }
  if (gState.icon) {
    SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(gState.icon));
    SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(gState.icon));
  }
  if (d->style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  return w;
}

bool platDestroyWindow(PlatWnd w) {
  HWND hwnd = Native(w);
  return hwnd && DestroyWindow(hwnd);
}

bool platIsWindow(PlatWnd w) { return Win32Live(w); }
// ShowWindow tells whether the window was visible before, so false does not mean failure.
bool platShowWindow(PlatWnd w, int command) { return Native(w) && ShowWindow(w->hwnd, command); }
bool platIsWindowVisible(PlatWnd w) { return Native(w) && IsWindowVisible(w->hwnd); }
bool platIsZoomed(PlatWnd w) { return Native(w) && IsZoomed(w->hwnd); }
bool platIsIconic(PlatWnd w) { return Native(w) && IsIconic(w->hwnd); }

void platUpdateWindow(PlatWnd w) {
  if (Native(w)) UpdateWindow(w->hwnd);
}

void platInvalidate(PlatWnd w) {
  if (Native(w)) InvalidateRect(w->hwnd, nullptr, FALSE);
}

bool platSetWindowText(PlatWnd w, const char* text) {
  if (!Native(w)) return false;
  w->title = text ? text : "";
  return SetWindowTextW(w->hwnd, WideFromCp1251(w->title).c_str());
}

// The text comes from the record in code page 1251, without asking the system. The pointer holds
// until the next platSetWindowText or the end of the window.
const char* platGetWindowText(PlatWnd w) { return Native(w) ? w->title.c_str() : nullptr; }

// The result is the system's: true when the window was disabled before the call.
bool platEnableWindow(PlatWnd w, bool enable) { return Native(w) && EnableWindow(w->hwnd, enable); }
bool platIsWindowEnabled(PlatWnd w) { return Native(w) && IsWindowEnabled(w->hwnd); }
uint32_t platGetStyle(PlatWnd w) { return Native(w) ? static_cast<uint32_t>(GetWindowLongW(w->hwnd, GWL_STYLE)) : 0; }

static void FromRect(const RECT& r, PlatRect* out) { *out = PlatRect{r.left, r.top, r.right, r.bottom}; }

bool platGetWindowRect(PlatWnd w, PlatRect* out) {
  RECT r;
  if (!Native(w) || !out || !GetWindowRect(w->hwnd, &r)) return false;
  FromRect(r, out);
  return true;
}

bool platGetClientRect(PlatWnd w, PlatRect* out) {
  RECT r;
  if (!Native(w) || !out || !GetClientRect(w->hwnd, &r)) return false;
  FromRect(r, out);
  return true;
}

void platAdjustWindowRect(PlatRect* rect, uint32_t style) {
  RECT r{rect->left, rect->top, rect->right, rect->bottom};
  AdjustWindowRectEx(&r, style, FALSE, 0);
  FromRect(r, rect);
}

bool platSetWindowPos(PlatWnd w, int x, int y, int width, int height, uint32_t flags) {
  // SWP_NOZORDER makes the system ignore the null insert-after handle, so the stacking order never
  // changes here.
  return Native(w) && SetWindowPos(w->hwnd, nullptr, x, y, width, height, flags | SWP_NOZORDER);
}

// Refreshes the stored limits only. The window is not resized; the new values apply when the
// system next sends WM_GETMINMAXINFO.
void platUpdateSizeHints(PlatWnd w) {
  if (!Native(w)) return;
  PlatMinMaxInfo mmi{0, 0};
  w->proc(w, WM_GETMINMAXINFO, 0, reinterpret_cast<intptr_t>(&mmi));
  w->minWidth = mmi.minTrackWidth;
  w->minHeight = mmi.minTrackHeight;
}

bool platScreenToClient(PlatWnd w, int* x, int* y) {
  POINT p{*x, *y};
  if (!Native(w) || !ScreenToClient(w->hwnd, &p)) return false;
  *x = p.x;
  *y = p.y;
  return true;
}

bool platClientToScreen(PlatWnd w, int* x, int* y) {
  POINT p{*x, *y};
  if (!Native(w) || !ClientToScreen(w->hwnd, &p)) return false;
  *x = p.x;
  *y = p.y;
  return true;
}

PlatWnd platGetActiveWindow() { return Win32Find(GetActiveWindow()); }

// The icon from the images: the largest one, as a 32-bit colour bitmap with its alpha.
void platSetProgramIcon(const uint32_t* images, size_t count) {
  if (gState.icon) DestroyIcon(gState.icon);
  gState.icon = nullptr;
  const uint32_t* best = nullptr;
  // Each image is its width, its height and then width * height pixels. A 16x16 image takes 2 +
  // 256 = 258 words, so the next one starts at 258. An image that would run past count ends the
  // walk, and the best one found so far is kept.
  for (size_t at = 0; at + 2 <= count;) {
    const uint32_t width = images[at], height = images[at + 1];
    if (at + 2 + size_t(width) * height > count) break;
    // Only the width is compared, and of equal widths the first wins.
    if (!best || width > best[0]) best = images + at;
    at += 2 + size_t(width) * height;
  }
  if (best) {
    const int width = static_cast<int>(best[0]), height = static_cast<int>(best[1]);
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = width;
    header.bV5Height = -height;  // top row first, as the images are
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    HBITMAP mask = CreateBitmap(width, height, 1, 1, nullptr);
    if (color && bits && mask) {
      memcpy(bits, best + 2, size_t(width) * height * 4);
      ICONINFO info{TRUE, 0, 0, mask, color};
      gState.icon = CreateIconIndirect(&info);
    }
    // CreateIconIndirect makes its own copies of both bitmaps, so they are deleted whether or not
    // it succeeded.
    if (color) DeleteObject(color);
    if (mask) DeleteObject(mask);
  }
  std::lock_guard<std::mutex> guard(gState.lock);
  for (PlatWindow* w : gState.live) {
    // Posted and not sent, because the lock is held: a sent message would enter WindowProc at
    // once, and Win32Find there takes the same lock. Windows created later get the icon in
    // platCreateWindow.
    PostMessageW(w->hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(gState.icon));
    PostMessageW(w->hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(gState.icon));
  }
}

uint32_t platWindowId(PlatWnd w) {
  // Window handles have only 32 significant bits on 64-bit Windows too, so the cast loses nothing.
  return Native(w) ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(w->hwnd)) : 0;
}

// ---- 3. Messages, timers, pointer and cursors ----------------------------------------------

intptr_t platSendMessage(PlatWnd w, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  HWND hwnd = Native(w);
  // Called from another thread, this blocks until the GUI thread takes messages or calls
  // platServeSentMessages.
  return hwnd ? SendMessageW(hwnd, message, wParam, lParam) : 0;
}

bool platPostMessage(PlatWnd w, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  HWND hwnd = Native(w);
  return hwnd && PostMessageW(hwnd, message, wParam, lParam);
}

void platPostQuitMessage(int exitCode) {
  if (platIsGuiThread()) {
    PostQuitMessage(exitCode);
  } else {
    // PostQuitMessage acts only on the calling thread's queue, so other threads post WM_QUIT to
    // the GUI thread themselves.
    PostThreadMessageW(gState.guiThread.load(), WM_QUIT, static_cast<WPARAM>(exitCode), 0);
  }
}

namespace {

// The system message behind the last one handed out, for dispatching it whole.
thread_local MSG tLast;

void ToPlat(const MSG& m, PlatMsg* msg) {
  // PlatMsg has no place for a window that is not ours, so the whole system message is kept, one
  // for each thread, until platDispatchMessage needs it.
  tLast = m;
  *msg = PlatMsg{Win32Find(m.hwnd), m.message, m.wParam, m.lParam, m.time};
}

}  // namespace

bool platGetMessage(PlatMsg* msg) {
  MSG m;
  const BOOL got = GetMessageW(&m, nullptr, 0, 0);
  ToPlat(m, msg);
  // WM_QUIT gives false, but msg is filled by then, so the exit code can be read from its wParam.
  return got > 0;
}

bool platPeekMessage(PlatMsg* msg, bool remove) {
  MSG m;
  // Unlike platGetMessage, this returns true for WM_QUIT as well, so a polling loop must look for
  // that message itself.
  if (!PeekMessageW(&m, nullptr, 0, 0, remove ? PM_REMOVE : PM_NOREMOVE)) return false;
  ToPlat(m, msg);
  return true;
}

void platWaitMessage() { WaitMessage(); }

intptr_t platDispatchMessage(const PlatMsg* msg) {
  if (!msg) return 0;
  if (msg->hwnd) {
    // The window may have been destroyed between fetching and dispatching; its message is then
    // dropped.
    if (!Native(msg->hwnd)) return 0;
    MSG m{msg->hwnd->hwnd, msg->message, msg->wParam, msg->lParam, msg->time, {}};
    return DispatchMessageW(&m);
  }
  // A message of no window of ours (a thread message, a window of the system's): as it came.
  if (tLast.message == msg->message && tLast.wParam == msg->wParam && tLast.lParam == msg->lParam)
    return DispatchMessageW(&tLast);
  return 0;
}

intptr_t platDefWindowProc(PlatWnd w, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  HWND hwnd = Native(w);
  if (!hwnd) return 0;
  switch (message) {
    case WM_CREATE:
    case WM_GETMINMAXINFO:
      return 0;  // the layer's records, not the system's
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
      // Alt stays the toolkit's hot-key key: no menu mode, only Alt+F4 closes.
      if (message == WM_SYSKEYDOWN && wParam == VK_F4) return DefWindowProcW(hwnd, message, wParam, lParam);
      return 0;
    case WM_NCLBUTTONDOWN:
      // Moving by an empty area: the system's own move loop, which wants the pointer free.
      if (wParam == HTCAPTION) ReleaseCapture();
      return DefWindowProcW(hwnd, message, wParam, lParam);
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

void platServeSentMessages() {
  MSG m;
  // Peeking runs the waiting cross-thread sends inside the call. Posted messages stay in the queue
  // and m is not read.
  PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

bool platSetTimer(PlatWnd w, uintptr_t id, uint32_t intervalMs) {
  // With no callback the timer arrives as WM_TIMER in the window's procedure. Setting an id again
  // replaces that timer.
  return Native(w) && SetTimer(w->hwnd, id, intervalMs, nullptr) != 0;
}

bool platKillTimer(PlatWnd w, uintptr_t id) { return Native(w) && KillTimer(w->hwnd, id); }

PlatCursor platLoadCursor(int idc) {
  return reinterpret_cast<PlatCursor>(LoadCursorW(nullptr, MAKEINTRESOURCEW(idc)));
}

PlatCursor platSetCursor(PlatCursor cursor) {
  const PlatCursor previous = reinterpret_cast<PlatCursor>(gState.cursor);
  // The cursor is remembered because the system asks again with WM_SETCURSOR as the pointer moves,
  // and WindowProc then sets it anew.
  gState.cursor = reinterpret_cast<HCURSOR>(cursor);
  SetCursor(gState.cursor);
  return previous;
}

bool platGetCursorPos(int* x, int* y) {
  POINT p;
  if (!GetCursorPos(&p)) return false;
  *x = p.x;
  *y = p.y;
  return true;
}

PlatWnd platWindowFromPoint(int x, int y) {
  HWND hwnd = WindowFromPoint(POINT{x, y});
  // The point may lie on a child window, so the search goes up to its top-level window. A window
  // that is not ours gives null.
  return hwnd ? Win32Find(GetAncestor(hwnd, GA_ROOT)) : nullptr;
}

PlatWnd platSetCapture(PlatWnd w) {
  HWND hwnd = Native(w);
  return hwnd ? Win32Find(SetCapture(hwnd)) : nullptr;
}

bool platReleaseCapture() { return ReleaseCapture(); }
PlatWnd platGetCapture() { return Win32Find(GetCapture()); }
