// window_hooks.h - the points where the window code hands work to the other toolkit modules
// (widgets and layout, theme and rendering, input, fonts, text editing, the evaluator).
//
// Each module fills its entries when it is started (an entry left null means the module is
// not linked into this program, and the window code goes on without that step: a window
// without widgets, font or input handling still opens, draws its background and closes).
// The table itself is gwTk.hooks. GUI thread only.
#pragma once

#include <stdint.h>

#include "gw/window.h"

struct gwWindowHooks {
  // ---- Widgets and layout ----
  int (*layoutCreate)(gwWindow* window);           // new layout root; 0 = failed
  void (*layoutFinish)(gwWindow* window);          // re-measure widgets, finish layouts
  // Extent of the laid-out groups (only visible widgets when asked); 0 = nothing laid out.
  int (*layoutExtent)(gwWindow* window, int visibleOnly, int32_t* width, int32_t* height);
  void (*layoutFree)(gwWindow* window);
  void (*insertionReset)(gwWindow* window);
  void (*insertionFree)(gwWindow* window);
  void (*widgetsFree)(gwWindow* window);           // widgets and hot-key list
  // Draws every laid-out row of the window (projection per row: gwGLRowProjection).
  void (*drawRows)(gwWindow* window);

  // ---- Theme and rendering ----
  void (*themeApply)(gwWindow* window);            // copy the theme's window settings
  gwWindowFn themeBackground;                      // the theme's background painter
  void (*firstWindowShades)(gwWindow* window);     // shade set of the very first window
  void (*schemeSetColor)(gwWindow* window, uint32_t colorWord);
  uint32_t (*resolveColor)(gwWindow* window, uint32_t colorWord);

  // ---- Input (window procedure routing) ----
  // Pointer handlers answer 0 = handled, nonzero = let the default procedure run.
  int (*pointerDown)(PlatWnd hwnd, intptr_t lParam);
  int (*pointerUp)(PlatWnd hwnd, intptr_t lParam);
  int (*pointerMove)(PlatWnd hwnd, intptr_t lParam);
  int (*pointerWheel)(PlatWnd hwnd, uintptr_t wParam);
  // Double click: the widget hit, or null when it hit none (the window then toggles
  // maximised / restored when its style asks for it).
  gwWgt* (*pointerDoubleClick)(gwWindow* window, intptr_t lParam);
  void (*cancelPress)(PlatWnd hwnd);
  void (*timerTick)(PlatWnd hwnd, uintptr_t timerId);
  void (*keyDown)(PlatWnd hwnd, uintptr_t wParam, intptr_t lParam);
  void (*keyUp)(PlatWnd hwnd, uintptr_t wParam, intptr_t lParam);
  gwWindow* (*focusWindow)();                      // window of the focus widget, or null
  void (*windowForget)(gwWindow* window);          // forget a window being freed
  void (*widgetForget)(gwWgt* widget);             // forget a widget being freed

  // ---- Text-edit state of editable widgets (called by the widget code) ----
  int (*editCreate)(gwWgt* widget);                // 0 = failed
  void (*editRemeasure)(gwWgt* widget);            // after the caption was placed again
  void (*editFree)(gwWgt* widget);

  // ---- Fonts ----
  void (*fontStartUp)();                           // default font source at start-up
  void (*fontSelectDefault)(gwWindow* window);     // the window's default font
  // Builds a font whose display lists are missing; 0 = failed (the window drops its font).
  int (*fontBuildPending)(gwWindow* window);
  void (*fontRelease)(gwWindow* window);           // release the window's font

  // ---- Text editing and evaluator ----
  void (*editReset)();                             // free an unfinished edit
  void (*calcRelease)();                           // the toolkit's evaluator state
};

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
