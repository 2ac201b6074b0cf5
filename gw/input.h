// input.h - what the user does to a toolkit window: key events and the toolkit's key codes,
// finding the widget under the pointer, hover, pressing and releasing widgets with their
// callbacks, auto-repeat, dragging widgets and slider thumbs, the keyboard dispatch to the
// edited field, the widgets' key handlers and the hot keys.
//
// The window procedure (gw/wndproc.cpp) calls these. GUI thread only; the input state is
// plain process-wide data. Text editing is gw/edit.h.
// Leaves out: the middle button (its release only ends a press like the others).
#pragma once

#include <stdint.h>

#include "gw/widget.h"
#include "gw/window.h"

// ---- Key events and key codes --------------------------------------------------------------

// One translated key: the toolkit key code, the character the key gives (a code page 1251
// byte, 127 for Delete, 0 for none) and the repeat count of a held key (0 for a first press).
struct gwKeyEvent {
  uint32_t code;
  int character;
  int repeat;
};

// Key code bits: the virtual key of a character key in bits 0-7, the key number of a named
// key in bits 8-15, then the modifiers and the extended-key bit.
enum : uint32_t {
  GW_KEY_CHAR_MASK = 0xFF,
  GW_KEY_NUMBER_MASK = 0xFF00,
  GW_KEY_LSHIFT = 0x10000,
  GW_KEY_RSHIFT = 0x20000,
  GW_KEY_SHIFT = 0x30000,
  GW_KEY_LCTRL = 0x40000,
  GW_KEY_RCTRL = 0x80000,
  GW_KEY_CTRL = 0xC0000,
  GW_KEY_LALT = 0x100000,
  GW_KEY_RALT = 0x200000,
  GW_KEY_ALT = 0x300000,
  GW_KEY_MODIFIERS = 0x3F0000,
  GW_KEY_EXTENDED = 0x400000,
  // Right-hand modifiers and the extended bit: hot keys compare codes without them.
  GW_KEY_HOTKEY_IGNORED = 0x6A0000,
};

// Key numbers of the named keys (bits 8-15 of a key code).
enum : uint32_t {
  GW_KEYNUM_F1 = 1,  // F1 to F12: 1 to 12
  GW_KEYNUM_TAB = 13,
  GW_KEYNUM_BACKSPACE = 14,
  GW_KEYNUM_PAGE_UP = 15,
  GW_KEYNUM_PAGE_DOWN = 16,
  GW_KEYNUM_HOME = 17,
  GW_KEYNUM_END = 18,
  GW_KEYNUM_LEFT = 19,
  GW_KEYNUM_UP = 20,
  GW_KEYNUM_RIGHT = 21,
  GW_KEYNUM_DOWN = 22,
  GW_KEYNUM_INSERT = 23,
  GW_KEYNUM_DELETE = 24,
  GW_KEYNUM_ESCAPE = 25,
  GW_KEYNUM_PAUSE = 26,
  GW_KEYNUM_ENTER = 27,
  GW_KEYNUM_PAD0 = 28,  // numeric pad 0 to 9: 28 to 37
  GW_KEYNUM_PAD_MULTIPLY = 38,
  GW_KEYNUM_PAD_ADD = 39,
  GW_KEYNUM_SEPARATOR = 40,
  GW_KEYNUM_PAD_SUBTRACT = 41,
  GW_KEYNUM_PAD_DIVIDE = 42,
};

constexpr uint32_t GwKeyNumber(uint32_t code) { return (code & GW_KEY_NUMBER_MASK) >> 8; }

// 1 = a toolkit key (event filled), 0 = ignored (event cleared).
int gwKeyTranslateDown(gwKeyEvent* out, uint32_t virtualKey, intptr_t lParam);
void gwKeyTranslateUp(gwKeyEvent* out, uint32_t virtualKey, intptr_t lParam);
// The modifier bits held now, as the platform's modifier reader sees them. The reader is
// chosen by platform family (OsPlatform) at toolkit start-up: the NT family reads left and
// right keys one by one, the others set both bits of a held modifier.
uint32_t gwKeyModifiers();
void gwKeyChooseModifierReader(int platform);

// ---- Pointer, press, drag ------------------------------------------------------------------

// Sources of a press.
enum : int { GW_PRESS_HOTKEY = 0, GW_PRESS_BUTTON = 1, GW_PRESS_DOUBLE = 2 };

// The widget under a client point (y down), or null.
gwWgt* gwPick(gwWindow* window, int x, int y);
// The serial numbers of every hit of the same pick, in hit order (at most max); the count.
int gwPickHits(gwWindow* window, int x, int y, uint32_t* serials, int max);
void gwHoverUpdate(gwWindow* window);
void gwHoverClear(gwWindow* window);
// Pointer handlers: 0 = handled, nonzero = let the default procedure run. Pointer
// coordinates come from the message (client x | y << 16).
int gwPointerDown(PlatWnd hwnd, intptr_t lParam);
int gwPointerUp(PlatWnd hwnd, intptr_t lParam);
int gwPointerMove(PlatWnd hwnd, intptr_t lParam);
int gwPointerWheel(PlatWnd hwnd, uintptr_t wParam);
// The widget a double click hit, or null.
gwWgt* gwPointerDoubleClick(gwWindow* window, intptr_t lParam);
// Is the press being handled the second press of a double click? (Actions that open what a
// first press selected ask this.)
bool gwPressIsDoubleClick();
// Is the press (or double click) being handled one of the right button?
bool gwPressIsRightButton();
// -1 when the widget was freed by its callback, else 0 or 1.
int gwWgtPress(gwWindow* window, gwWgt* widget, int source);
void gwWgtDragMove(gwWindow* window, gwWgt* widget);
void gwCancelPress(PlatWnd hwnd);
void gwTimerTick(PlatWnd hwnd, uintptr_t timerId);
void gwKeyDown(PlatWnd hwnd, uintptr_t wParam, intptr_t lParam);
void gwKeyUp(PlatWnd hwnd, uintptr_t wParam, intptr_t lParam);
// Hot keys of one window for the current key-down event: 1 handled, 0 not.
int gwWindowHotKeys(gwWindow* window);
// Cursor code of a kind (4 arrow, 8 I-beam, 12 cross, 16 up arrow) to a cursor, or 0.
PlatCursor gwCursorFromCode(uint32_t code);

// Slider routines of the kind table: the track's filter and update hook, the thumb's drag
// routine and update hook (which hands every phase but 1 to its track's hook).
int gwSliderTrackPress(gwWgt* track, void* userData);
void gwSliderThumbDrag(gwWgt* thumb, gwPoint* pointer);
int gwSliderUpdate(gwWgt* track, int phase, intptr_t arg);
int gwSliderThumbUpdate(gwWgt* thumb, int phase, intptr_t arg);

// The last translated key-down event (what the hot keys and key handlers see).
const gwKeyEvent* gwKeyDownEvent();

// Input state for tests and the widget release: forget a widget in every input cache.
void gwInputForgetWidget(gwWgt* widget);
// The widget pressed last (kept after the release), the hot widget, the repeat widget.
gwWgt* gwPressedWidget();
gwWgt* gwHotWidget();
gwWgt* gwRepeatWidget();
gwWgt* gwFocusWidget();  // the field being edited

// Forgets a window being freed in every input cache.
void gwInputForgetWindow(gwWindow* window);
// The window of the field being edited, or null.
gwWindow* gwFocusWindow();
// Chooses the reader of the modifier keys for this platform; toolkit start-up calls it.
void gwInputStartUp();
