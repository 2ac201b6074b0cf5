// window.h - toolkit windows: the window record, its style and state bits, the window tree,
// and the window operations (create, show, hide, resize, fit, title, background, style,
// find, validate, close, free, draw). Every toolkit window is one platform window whose whole
// client area is drawn with OpenGL (gw/glcontext.h).
//
// The record keeps every field that widgets, layout, redraw queue, input, rendering, fonts
// and text editing use; the window code calls those modules directly.
// All of it belongs to the GUI thread; other threads use the private messages (gw/gw.h).
// Leaves out: child windows inside their owner's area (a child window, style 0x40, is a
// separate platform window kept above its owner; no window of this program uses one), and
// the size/move loop messages, which X does not report.
#pragma once

#include <stdint.h>

#include "plat/gui/glx.h"
#include "plat/gui/window.h"

struct gwWindow;
struct gwWgt;
struct gwFont;
struct gwKeyEvent;
struct gwListNode;
struct gwLayoutRoot;
struct gwInsertion;

using gwWindowFn = void (*)(gwWindow* window);
using gwWindowKeyFn = int (*)(gwWindow* window, gwKeyEvent* event);  // nonzero = consumed
using gwWindowCloseFn = int (*)(gwWindow* window, void* userData);    // 0 = refuse
using gwWindowDestroyFn = void (*)(gwWindow* window, void* userData);
// A timer of the window's own (platSetTimer with an id from kGwTimerWindowFirst on) has ticked.
using gwWindowTimerFn = void (*)(gwWindow* window, uintptr_t timerId);

constexpr uint32_t kGwWindowTag = 0x4757494E;  // 'GWIN'

// ---- State bits ----------------------------------------------------------------------------
enum : uint32_t {
  GW_STATE_SIZEABLE_RESTORED = 0x1,
  GW_STATE_CHILD_MAXIMISED = 0x2,
  GW_STATE_CLOSING = 0x10,        // freed as soon as it is safe
  GW_STATE_IN_CALLBACK = 0x20,    // inside a widget callback: freeing is deferred
  GW_STATE_SIZE_MOVE = 0x80,
  GW_STATE_MINIMISED = 0x100,
  GW_STATE_MAXIMISED = 0x200,
  GW_STATE_INACTIVE = 0x400,
  GW_STATE_NOT_SHOWN = 0x800,     // WM_SHOWWINDOW said hidden
  GW_STATE_HIDDEN = 0x1000,
  GW_STATE_NO_DRAW = 0x81C,       // any of these: the window must not be drawn now
  GW_STATE_CREATE_CLEAR = 0x4DE,  // cleared when the platform window is created
  // How the window was created (gwWindowCreatePlatform), kept for the owner's code: a child
  // without a dialog frame created maximised; an owned window without one created minimised.
  GW_STATE_CHILD_STARTED_MAXIMISED = 0x40000,
  GW_STATE_OWNED_STARTED_MINIMISED = 0x80000,
};

// ---- Style bits ----------------------------------------------------------------------------
enum : uint32_t {
  GW_STYLE_FIT = 0x1,             // size to content when shown (top-level windows only)
  GW_STYLE_CHILD = 0x40,          // child window of its owner
  GW_STYLE_DIALOG_FRAME = 0x100,
  GW_STYLE_SIZING_FRAME = 0x200,
  GW_STYLE_SYSMENU = 0x400,
  GW_STYLE_MINIMISE_BOX = 0x800,
  GW_STYLE_MAXIMISE_BOX = 0x1000,
  GW_STYLE_CAPTION_BITS = 0x1C00,
  GW_STYLE_THIN_BORDER = 0x2000,
  GW_STYLE_VSCROLL = 0x4000,
  GW_STYLE_HSCROLL = 0x8000,
  GW_STYLE_DBLCLICK_MAXIMISE = 0x10000,
  GW_STYLE_SIZEABLE_RESTORED = 0x20000,
  GW_STYLE_NO_HOVER = 0x40000,
  GW_STYLE_EXCLUSIVE = 0x80000,
  GW_STYLE_MAIN = 0x100000,
  GW_STYLE_MAIN_MASK = 0x180000,
  GW_STYLE_ESCAPE_CLOSES = 0x200000,
  GW_STYLE_SHOWN = 0x400000,
  GW_STYLE_START_MAXIMISED = 0x800000,
  GW_STYLE_START_MINIMISED = 0x1000000,
  GW_STYLE_DISABLED = 0x8000000,
  GW_STYLE_CREATE_NOW = 0x10000000,
  GW_STYLE_STATIC_LAYOUT = 0x20000000,
  GW_STYLE_NO_INSERTION = 0x40000000,
  GW_STYLE_PLATFORM = 0x80000000,  // the low 31 bits are platform window style bits
};

constexpr uint32_t kGwKeyEscape = 0x1900;  // toolkit key code of Escape
constexpr uint32_t kGwDefaultBackground = 0x04484848;

struct gwWindow {
  uint32_t tag;
  PlatWnd hwnd;
  PlatDC hdc;
  PlatGLContext hglrc;
  int32_t redrawState;
  int32_t picking;
  gwWindowFn drawBackground;
  uint32_t state;
  gwWindowFn onResize;
  gwWindowKeyFn onKeyDown, onKeyUp;
  int32_t clientWidth, clientHeight;
  int32_t minTrackWidth, minTrackHeight;
  PlatCursor cursor;
  PlatCursor defaultCursor;
  gwWgt* widgetsHead;
  gwWgt* widgetsTail;
  gwListNode* redrawQueue;
  gwListNode* hotKeys;
  uint32_t clearColor;        // scheme base colour; 0xFF000000 = not yet computed
  uint32_t themeColors[9];    // scheme offsets k0..k8 from the theme
  // Colour caches (gw/render.h): the scheme computed from clearColor and the shade set of
  // the last colour drawn, shades packed 0x00BBGGRR.
  int32_t shadeOffsets[8];    // o0..o7 from the theme
  uint32_t scheme[11];
  uint32_t shadeBase;         // 0xFF000000 = not yet computed
  uint32_t shades[11];
  uint32_t palette[15];
  gwWindow* nextOwned;
  gwWindow* nextTopLevel;
  gwWindow* owner;
  gwWindow* topOwner;
  gwFont* font;
  uint32_t style;
  PlatPalette hPalette;
  void* userData;
  int32_t x, y;
  int32_t restoreX, restoreY;
  int32_t outerWidth, outerHeight;
  uint32_t closeKey;
  gwWindowCloseFn onClose;
  gwWindowDestroyFn onDestroy;
  gwWindowTimerFn onTimer;
  gwWindowFn backgroundFn;
  gwLayoutRoot* layoutRoot;
  gwInsertion* insertion;
  int32_t widgetCount;
};

gwWindow* gwWindowCreate(int32_t x, int32_t y, int32_t width, int32_t height, gwWindow* owner,
                         void* userData, uint32_t style);
int gwWindowShow(gwWindow* window, const char* title, uint32_t style);
void gwWindowShowHide(gwWindow* window, int show);
void gwWindowSetTitle(gwWindow* window, const char* text);
int gwWindowResize(gwWindow* window, int32_t clientWidth, int32_t clientHeight, const int* position);
void gwWindowFitContent(gwWindow* window, int visibleOnly);
uint32_t gwWindowSetBackground(gwWindow* window, gwWindowFn backgroundFn, uint32_t colorWord);
void gwWindowSetStyle(gwWindow* window, uint32_t bits);
gwWindow* gwWindowFind(PlatWnd hwnd);
gwWindow* gwWindowValid(gwWindow* window);
int gwWindowClose(gwWindow* window);
void gwWindowFree(gwWindow* window);
// Full redraw into the back buffer; the caller swaps.
void gwWindowDraw(gwWindow* window);

// Toolkit globals that other modules read.
gwWindow* gwFirstWindow();        // head of the top-level list
// Calls fn for every window of the toolkit: each top-level window, then the windows it owns.
// fn must not create or free windows.
void gwWindowEach(void (*fn)(gwWindow* window, void* user), void* user);
gwWindow* gwCurrentWindow();      // the target of widget insertion
void gwSetCurrentWindow(gwWindow* window);
PlatCursor gwStandardCursor(int index);  // 0 arrow, 1 I-beam, 2 cross, 3 up arrow
int gwScreenWidth();
int gwScreenHeight();

// Timer ids and intervals of the two toolkit timers.
enum : uintptr_t { kGwTimerPoll = 1, kGwTimerCaret = 3 };
// Timer ids from here on belong to the window that set them: they go to its onTimer.
constexpr uintptr_t kGwTimerWindowFirst = 16;
constexpr uint32_t kGwTimerPollMs = 100;
constexpr uint32_t kGwTimerCaretMs = 500;
// Holders of the two timers (null = not running).
gwWindow* gwTimerHolder(uintptr_t timerId);
void gwTimerStart(gwWindow* window, uintptr_t timerId);
void gwTimerStop(uintptr_t timerId);
