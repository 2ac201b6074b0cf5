// owned_window.cpp - making, showing and hiding an owned window.
#include "app/windows/owned_window.h"

#include <stdio.h>

#include <algorithm>

#include "app/core/monitor_app.h"
#include "app/windows/main_window.h"
#include "app/windows/status_line.h"
#include "gw/font.h"
#include "gw/glyph_font.h"
#include "gw/gw.h"
#include "plat/x11/window.h"

namespace {

constexpr int kScreenMargin = 20;
constexpr float kPanelAt = 6;
constexpr uint32_t kWindowStyle = 0x12420831;

// Closing keeps the gwWindow and its panel, so OwnedWindowShow can bring the same window back.
int CloseToHide(gwWindow* window, void*) {
  OwnedWindowHide(window);
  return 0;
}

// The format must hold exactly one %s, filled with name; a longer text is cut to kTextBufferSize.
void SayCannot(const char* format, const char* name) {
  char text[kTextBufferSize];
  snprintf(text, sizeof text, format, name);
  StatusSet(STATUS_CANT_SET, text, STATUS_QUEUE, &gMonitorApp.mainStatus);
}

}  // namespace

gwWindow* OwnedWindowCreate(const OwnedWindowSpec& spec) {
  gwWindow* main = gwWindowValid(gMonitorApp.views[0].window);
  if (!main) return nullptr;
  // The width leaves a margin, the height none: on a screen of 800 by 600, a spec of 960 by 640
  // becomes 780 by 600.
  const int width = std::min(gwScreenWidth() - kScreenMargin, spec.width);
  const int height = std::min(gwScreenHeight(), spec.height);
  int x, y;
  OwnedWindowPlace(&x, &y);
  // On a screen 1280 wide, a window of 960 placed at 500 moves to 320; a negative x becomes 0.
  x = std::max(std::min(x, gwScreenWidth() - width), 0);  // its right edge on the screen
  gwSetDefaultFontSource(&gwGlyphFontLarge);
  gwWindow* window = gwWindowCreate(x, y, width, height, main, &gMonitorApp.views[0], kWindowStyle);
  if (!window) {
    SayCannot("can`t create %s window", spec.name);
    return nullptr;
  }
  window->onClose = CloseToHide;
  window->onDestroy = spec.onDestroy;
  window->onTimer = spec.onTimer;
  MainWindowBackgroundSet(window);
  gwPanelRequest request = {spec.instance, (intptr_t)&gMonitorApp.views[0], spec.panel, kPanelAt, kPanelAt};
  // A failed panel is only reported: the window is still shown, gets its timer and is returned, so
  // callbacks can run without their widgets.
  if (!gwPanelCreate(window, &request)) SayCannot("can`t init %s wgt", spec.name);
  gwWindowShow(window, spec.title, 0);
  OwnedWindowFit(window);
  platSetTimer(window->hwnd, kOwnedRefreshTimer, spec.refreshMs);
  return window;
}

// The timer stops before the window disappears; OwnedWindowShow undoes the three steps in reverse
// order.
void OwnedWindowHide(gwWindow* window) {
  platKillTimer(window->hwnd, kOwnedRefreshTimer);
  gwWindowShowHide(window, 0);
  platEnableWindow(window->hwnd, false);
}

void OwnedWindowShow(gwWindow* window, uint32_t refreshMs) {
  platEnableWindow(window->hwnd, true);
  gwWindowShowHide(window, 1);
  platSetTimer(window->hwnd, kOwnedRefreshTimer, refreshMs);
}
