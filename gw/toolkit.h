// toolkit.h - the toolkit's state: one record for everything the toolkit keeps between calls
// (windows, pointer and key state, the edit buffer, widget bookkeeping, the default font, GL
// log flags, the evaluator). gwShutdown releases what the record owns and then resets it as a
// whole (gwToolkitReset), so a toolkit started again starts clean: no window, widget or font
// address of the last session survives into the next.
//
// The call tables that tests override (gwGLSys, gwFontSys, gwInputSys, gwWindowSys) are not
// state and stay outside. Toolkit files only; other modules use the gw/*.h interfaces.
#pragma once

#include <stdint.h>

#include <atomic>
#include <unordered_set>

#include "Common/calc/calc.h"
#include "Common/clib/common_lib.h"
#include "gw/font.h"
#include "gw/gw.h"
#include "gw/input.h"
#include "gw/text_draw.h"

struct gwTheme;

// Pointer, focus and key state of the input files.
struct gwInputState {
  int screenX, screenY;      // last pointer position on the screen
  int clientX, clientY;      // the same in the client area of the window it was read for
  int prevX, prevY;          // screen position at the previous pointer event or poll
  int deltaX, deltaY;        // motion since then
  gwWgt* pressed;            // widget of the last press (kept after the release)
  bool holding;              // its button is still down
  gwWgt* hot;                // widget under the pointer with the hot look
  gwWgt* focus;              // editable widget being edited
  gwWgt* repeat;             // widget whose action repeats while held
  int repeatTicks;           // 100 ms ticks since the press
  gwWgt* hotKeyWidget;       // widget pressed by a hot key
  gwWindow* keyWindow;       // window that receives keys when no field is edited
  gwKeyEvent keyDown, keyUp; // last translated key events
  float grabX, grabY;        // pointer minus widget position at the start of a drag
  bool stampPending;         // a double click waits for a third press
  uint32_t stampMs;          // when it happened (gwInputSys.tickCount)
};

// Widget bookkeeping of the widget files.
struct gwWidgetState {
  std::unordered_set<const gwWgt*> live;  // every widget not yet freed
  const gwTheme* theme = nullptr;         // picked by the first gWgtAdd
  gwFont* currentFont = nullptr;          // font of new widgets; not counted
  gwWgt* lastAdded = nullptr;             // first widget of the last gWgtAdd
  uint32_t orMask = 0, clearMask = 0;     // insertion masks of gWgtAdd without a window
};

// The working copy of a field being changed: its text, the field, and the text it had.
struct gwEditBuffer {
  xstr copy;
  gwWgt* owner;
  xstr saved;
};

// The drawing colour of gw/draw_vertex.cpp, in the form it was given.
struct gwDrawColour {
  enum Form : uint8_t { HalfBytes, Bytes, Floats } form = Bytes;
  int8_t b[3] = {};   // 0..127 channels
  uint8_t ub[3] = {};
  float f[3] = {};
};

// What the GL context code has logged once per session.
struct gwGLLogged {
  bool info, generic, format;
};

struct gwToolkit {
  // ---- Windows ----
  gwApi* api = nullptr;
  gwWindow* first = nullptr;          // head of the top-level list
  gwWindow* lastFound = nullptr;      // one-entry cache of gwWindowFind
  gwWindow* current = nullptr;        // target of widget insertion
  std::unordered_set<gwWindow*> live; // every record not yet freed
  int screenWidth = 0, screenHeight = 0;
  PlatCursor cursors[4] = {};
  gwWindow* timerPoll = nullptr;      // holder of timer 1
  gwWindow* timerCaret = nullptr;     // holder of timer 3
  uint32_t quit = 0;
  uint32_t lastStyleBits = 0;         // last bits given to gwWindowSetStyle
  bool exclusiveGiven = false;        // a window has had the exclusive bit
  uint32_t defaultBackground = kGwDefaultBackground;
  std::atomic<gwRefreshHook> refreshHook{nullptr};
  std::atomic<gwOneShotHook> oneShotHook{nullptr};
  std::atomic<gwNotifyHook> notifyHook{nullptr};

  // ---- Modules ----
  // Mouse button state kept by the window procedure for the input handlers: 0 none, 1 left
  // down, 5 right down, 2 after a left double click, 6 after a right double click.
  int32_t buttonState = 0;
  gwInputState input = {};
  gwWidgetState widgets;
  gwEditBuffer edit = {};
  gwFontSource fontSource = kStockAnsiVar;  // default source of new windows' fonts
  int textPath = kTextPathAuto;             // how text is drawn (gwTextSetPath)
  gwGLLogged glLogged = {};
  gwDrawColour drawColour;
  CalcContext calc = {};                    // the value fields' evaluator
};

extern gwToolkit gwTk;

// Puts every field of gwTk back to its start value. The caller has released what the record
// owned (windows, widgets, the edit buffer, the evaluator, the platform).
void gwToolkitReset();
