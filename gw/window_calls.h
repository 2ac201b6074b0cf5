// window_calls.h - the two calls of the window code that tests replace, routed through one
// table: the extent of a window's laid-out content (what fitting a window to its content
// reads) and the tick of the toolkit's own timers (tests that drive the timers themselves, or
// count them, put their own).
#pragma once

#include <stdint.h>

#include "gw/window.h"

struct gwWindowSysCalls {
  // Extent of the laid-out groups (only visible widgets when asked); 0 = nothing laid out.
  int (*layoutExtent)(gwWindow* window, int visibleOnly, int32_t* width, int32_t* height);
  void (*timerTick)(PlatWnd hwnd, uintptr_t timerId);  // the poll and caret timers
};

extern gwWindowSysCalls gwWindowSys;
extern const gwWindowSysCalls kGwWindowSysDefault;  // gwWindowExtent, gwTimerTick
void gwWindowSysRestore();                          // gwWindowSys = kGwWindowSysDefault
