// owned_window.h - the scaffolding of the windows that the main window owns and a button of its
// column toggles (identifiers, trace): made on the first press at the owned windows' place
// (OwnedWindowPlace), hidden and shown again with their refresh timer, and hidden when closed.
// GUI thread only.
#pragma once

#include <stdint.h>

#include "gw/widget.h"
#include "gw/window.h"

constexpr uintptr_t kOwnedRefreshTimer = kGwTimerWindowFirst;

struct OwnedWindowDesc {
  const char* title;
  int maxWidth, maxHeight;
  uint32_t style;
  uint32_t refreshMs;  // the period of kOwnedRefreshTimer while the window is shown
  const gwPanelDesc* panelDesc;
  gwPanel* panel;
  void (*made)(gwWindow* window);                    // the window exists, its panel not yet
  void (*update)(gwWindow* window, gwPanel* panel);  // fills the panel before it is shown again
  gwWindowDestroyFn destroyed;
  gwWindowTimerFn timer;
  const char* createFailure;  // the main status line's texts when the window or panel fails
  const char* panelFailure;
};

// Makes the window when existing is null, else hides it when shown and shows it when hidden.
void OwnedWindowToggle(gwWindow* existing, const OwnedWindowDesc& d);
