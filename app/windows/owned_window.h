// owned_window.h - the scaffolding of the windows that the main window owns and that come and go
// on demand (identifiers and trace, toggled by a button of the main window's column; PLOT, shown
// when a signal is plotted): made at the owned windows' place (OwnedWindowPlace), kept on the
// screen, with the large glyph font and the main window's background, one panel of widgets;
// hidden and shown again with their refresh timer, and hidden when closed. GUI thread only.
#pragma once

#include <stdint.h>

#include "gw/widget.h"
#include "gw/window.h"

constexpr uintptr_t kOwnedRefreshTimer = kGwTimerWindowFirst;
// The owned windows' style bits, the sender window's too.
constexpr uint32_t kOwnedWindowStyle = 0x12420831;

struct OwnedWindowDesc {
  const char* title;
  int maxWidth, maxHeight;
  uint32_t style;
  uint32_t refreshMs;  // the period of kOwnedRefreshTimer while the window is shown
  const gwPanelDesc* panelDesc;
  gwPanel* panel;
  void (*made)(gwWindow* window);                    // the window exists, its panel not yet; may be null
  void (*update)(gwWindow* window, gwPanel* panel);  // fills the panel before it is shown again; may be null
  gwWindowDestroyFn destroyed;
  gwWindowTimerFn timer;
  const char* createFailure;  // the main status line's texts when the window or panel fails
  const char* panelFailure;
};

// Makes and shows the window, its timer running; null (said in the main window's status line)
// when there is no main window or the window cannot be made.
gwWindow* OwnedWindowCreate(const OwnedWindowDesc& d);
// Hides the window and stops its timer; shows it again (updated and drawn first) with its timer.
void OwnedWindowHide(gwWindow* window);
void OwnedWindowShow(gwWindow* window, const OwnedWindowDesc& d);
// Makes the window when existing is null, else hides it when shown and shows it when hidden.
void OwnedWindowToggle(gwWindow* existing, const OwnedWindowDesc& d);
