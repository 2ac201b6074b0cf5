// owned_window.h - the scaffolding of a window that the main window owns and that comes and goes
// on demand (the identifiers and PLOT windows): made below the main window with its right edge on
// the screen, the large glyph font and the main window's background, one panel of widgets, a
// refresh timer while it is shown; closing it hides it. GUI thread only.
#pragma once

#include <stdint.h>

#include "gw/widget.h"
#include "gw/window.h"

constexpr uintptr_t kOwnedRefreshTimer = kGwTimerWindowFirst;

struct OwnedWindowSpec {
  const char* title;
  int width, height;  // at most: the screen bounds them
  const gwPanelDesc* panel;
  gwPanel* instance;
  gwWindowTimerFn onTimer;      // kOwnedRefreshTimer's ticks among others
  gwWindowDestroyFn onDestroy;  // frees what the window's record holds
  uint32_t refreshMs;
  const char* name;  // in the main window's status line when it cannot be made: "plot"
};

// Makes and shows the window, with its timer running; null (said in the main window's status
// line) when there is no main window or it cannot be made.
gwWindow* OwnedWindowCreate(const OwnedWindowSpec& spec);
// Hides the window and stops its timer; shows it again and starts the timer.
void OwnedWindowHide(gwWindow* window);
void OwnedWindowShow(gwWindow* window, uint32_t refreshMs);
