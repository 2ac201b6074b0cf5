// messages.h - the window-message vocabulary of the platform layer: message numbers, their
// parameter bits, virtual-key codes, window styles and the small records that travel with
// messages. Values are those of the original desktop design, so that the toolkit can keep its
// message handling unchanged. Only what this program uses is defined. On Windows the names
// and values are the system's own (<windows.h>); the layer adds what it keeps beside them.
#pragma once

#include <stdint.h>

#ifdef _WIN32
#include "plat/win32/gui/system_names.h"
#endif

struct PlatWindow;
using PlatWnd = PlatWindow*;  // a top-level window of this process; null = none

#ifndef _WIN32
// ---- Messages ------------------------------------------------------------------------------
enum : uint32_t {
  WM_NULL = 0x0000,
  WM_CREATE = 0x0001,         // lParam = creation parameter given to platCreateWindow
  WM_DESTROY = 0x0002,
  WM_MOVE = 0x0003,
  WM_SIZE = 0x0005,           // wParam = SIZE_*, lParam = client width | height << 16
  WM_ACTIVATE = 0x0006,       // wParam = WA_*, lParam = the other window (ours) or 0
  WM_SETTEXT = 0x000C,
  WM_PAINT = 0x000F,
  WM_CLOSE = 0x0010,
  WM_QUIT = 0x0012,
  WM_ERASEBKGND = 0x0014,
  WM_SHOWWINDOW = 0x0018,     // wParam = 1 shown / 0 hidden
  WM_CANCELMODE = 0x001F,
  WM_SETCURSOR = 0x0020,      // lParam low word = hit-test code
  WM_GETMINMAXINFO = 0x0024,  // lParam = PlatMinMaxInfo*
  WM_COMPACTING = 0x0041,
  WM_DISPLAYCHANGE = 0x007E,
  WM_NCLBUTTONDOWN = 0x00A1,  // wParam = hit-test code (HTCAPTION moves the window)
  WM_KEYDOWN = 0x0100,        // wParam = virtual key, lParam = key bits (KEY_* below)
  WM_KEYUP = 0x0101,
  WM_CHAR = 0x0102,
  WM_SYSKEYDOWN = 0x0104,
  WM_SYSKEYUP = 0x0105,
  WM_SYSCOMMAND = 0x0112,     // wParam = SC_*
  WM_TIMER = 0x0113,          // wParam = timer id
  WM_MOUSEMOVE = 0x0200,      // pointer messages: wParam = MK_* bits, lParam = client x | y << 16
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_LBUTTONDBLCLK = 0x0203,
  WM_RBUTTONDOWN = 0x0204,
  WM_RBUTTONUP = 0x0205,
  WM_RBUTTONDBLCLK = 0x0206,
  WM_MBUTTONDOWN = 0x0207,
  WM_MBUTTONUP = 0x0208,
  WM_MOUSEWHEEL = 0x020A,     // wParam = MK_* | delta << 16 (+-120), lParam = screen x | y << 16
  WM_ENTERSIZEMOVE = 0x0231,
  WM_EXITSIZEMOVE = 0x0232,
  WM_QUERYNEWPALETTE = 0x030F,
  WM_USER = 0x0400,
};

enum : uint32_t { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };
enum : uint32_t { WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2 };
enum : uint32_t { HTCLIENT = 1, HTCAPTION = 2 };
enum : uint32_t { SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030, SC_CLOSE = 0xF060, SC_RESTORE = 0xF120 };
enum : uint32_t {
  MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8, MK_MBUTTON = 0x10,
};
#endif
constexpr int kWheelDelta = 120;

// Key message lParam: repeat count in bits 0-15, scan code in bits 16-23, then these bits.
enum : uint32_t {
  KEY_EXTENDED = 1u << 24,   // right-hand Ctrl/Alt, cursor block, keypad Enter and /
  KEY_ALT_DOWN = 1u << 29,   // context code: Alt held
  KEY_WAS_DOWN = 1u << 30,   // previous state: the key was already down (auto-repeat)
  KEY_RELEASED = 1u << 31,   // transition state: set on key release
};

#ifndef _WIN32
// ---- Virtual-key codes ---------------------------------------------------------------------
enum : uint32_t {
  VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04,
  VK_BACK = 0x08, VK_TAB = 0x09, VK_CLEAR = 0x0C, VK_RETURN = 0x0D,
  VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14,
  VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23,
  VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
  VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D, VK_DELETE = 0x2E,
  VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_APPS = 0x5D,
  VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SEPARATOR = 0x6C,
  VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F,
  VK_F1 = 0x70, VK_F12 = 0x7B, VK_F24 = 0x87,
  VK_NUMLOCK = 0x90, VK_SCROLL = 0x91,
  VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1, VK_LCONTROL = 0xA2, VK_RCONTROL = 0xA3,
  VK_LMENU = 0xA4, VK_RMENU = 0xA5,
  VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD,
  VK_OEM_PERIOD = 0xBE, VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0,
  VK_OEM_4 = 0xDB, VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE, VK_OEM_102 = 0xE2,
};

// ---- Window styles (the platform form of a toolkit window's style) -------------------------
enum : uint32_t {
  WS_POPUP = 0x80000000u, WS_CHILD = 0x40000000u, WS_MINIMIZE = 0x20000000u,
  WS_VISIBLE = 0x10000000u, WS_DISABLED = 0x08000000u, WS_CLIPSIBLINGS = 0x04000000u,
  WS_CLIPCHILDREN = 0x02000000u, WS_MAXIMIZE = 0x01000000u, WS_CAPTION = 0x00C00000u,
  WS_BORDER = 0x00800000u, WS_DLGFRAME = 0x00400000u, WS_VSCROLL = 0x00200000u,
  WS_HSCROLL = 0x00100000u, WS_SYSMENU = 0x00080000u, WS_THICKFRAME = 0x00040000u,
  WS_MINIMIZEBOX = 0x00020000u, WS_MAXIMIZEBOX = 0x00010000u,
};
enum : uint32_t { WS_EX_TOOLWINDOW = 0x80, WS_EX_NOPARENTNOTIFY = 0x4 };

// platShowWindow commands.
enum : int { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_MAXIMIZE = 3, SW_SHOW = 5,
             SW_MINIMIZE = 6, SW_RESTORE = 9 };

// platSetWindowPos flags.
enum : uint32_t {
  SWP_NOSIZE = 0x1, SWP_NOMOVE = 0x2, SWP_NOZORDER = 0x4, SWP_NOACTIVATE = 0x10,
  SWP_NOCOPYBITS = 0x100, SWP_NOOWNERZORDER = 0x200, SWP_NOSENDCHANGING = 0x400,
};

// The four standard cursors.
enum : int { IDC_ARROW = 32512, IDC_IBEAM = 32513, IDC_CROSS = 32515, IDC_UPARROW = 32516 };

#endif

// ---- Records -------------------------------------------------------------------------------
struct PlatMsg {
  PlatWnd hwnd;
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
  uint32_t time;  // monotonic milliseconds when the message was made
};

// WM_GETMINMAXINFO: the window procedure fills the minimum tracking size (0 = no minimum).
struct PlatMinMaxInfo {
  int minTrackWidth, minTrackHeight;
};

struct PlatRect {
  int left, top, right, bottom;
};

using PlatWndProc = intptr_t (*)(PlatWnd hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam);

constexpr intptr_t PlatMakeLParam(int low, int high) {
  return static_cast<intptr_t>(static_cast<uint32_t>((low & 0xFFFF) | ((high & 0xFFFF) << 16)));
}
constexpr int PlatLoWord(intptr_t v) { return static_cast<int16_t>(v & 0xFFFF); }
constexpr int PlatHiWord(intptr_t v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }
