// owned_window.cpp - the owned windows' scaffolding (owned_window.h).
#include "app/windows/owned_window.h"

#include <algorithm>

#include "app/core/monitor_app.h"
#include "app/windows/main_window.h"
#include "app/windows/status_line.h"
#include "gw/font.h"
#include "gw/glyph_font.h"
#include "gw/gw.h"
#include "gw/redraw.h"
#include "plat/gui/window.h"

namespace {

constexpr int kScreenMargin = 20;
constexpr float kPanelAt = 6;

int CloseToHide(gwWindow* window, void*) {
  OwnedWindowHide(window);
  return 0;
}

}  // namespace

gwWindow* OwnedWindowCreate(const OwnedWindowDesc& d) {
  gwWindow* main = gwWindowValid(gMonitorApp.views[0].window);
  if (!main) return nullptr;
  const int width = std::min(gwScreenWidth() - kScreenMargin, d.maxWidth);
  const int height = std::min(gwScreenHeight(), d.maxHeight);
  int x, y;
  OwnedWindowPlace(&x, &y);
  x = std::max(std::min(x, gwScreenWidth() - width), 0);  // its right edge on the screen
  gwSetDefaultFontSource(&gwGlyphFontLarge);
  gwWindow* window = gwWindowCreate(x, y, width, height, main, &gMonitorApp.views[0], d.style);
  if (!window) {
    StatusSet(STATUS_CANT_SET, d.createFailure, STATUS_QUEUE, &gMonitorApp.mainStatus);
    return nullptr;
  }
  window->onClose = CloseToHide;
  window->onDestroy = d.destroyed;
  window->onTimer = d.timer;
  MainWindowBackgroundSet(window);
  if (d.made) d.made(window);
  gwPanelRequest request = {d.panel, (intptr_t)&gMonitorApp.views[0], d.panelDesc, kPanelAt, kPanelAt};
  if (!gwPanelCreate(window, &request)) StatusSet(STATUS_CANT_SET, d.panelFailure, STATUS_QUEUE, &gMonitorApp.mainStatus);
  gwWindowShow(window, d.title, 0);
  OwnedWindowFit(window);
  platSetTimer(window->hwnd, kOwnedRefreshTimer, d.refreshMs);
  return window;
}

void OwnedWindowHide(gwWindow* window) {
  platKillTimer(window->hwnd, kOwnedRefreshTimer);
  gwWindowShowHide(window, 0);
  platEnableWindow(window->hwnd, false);
}

void OwnedWindowShow(gwWindow* window, const OwnedWindowDesc& d) {
  platEnableWindow(window->hwnd, true);
  if (d.update) d.update(window, d.panel);
  gwWindowDrawNow(window);
  gwWindowShowHide(window, 1);
  platSetTimer(window->hwnd, kOwnedRefreshTimer, d.refreshMs);
}

void OwnedWindowToggle(gwWindow* existing, const OwnedWindowDesc& d) {
  gwWindow* window = gwWindowValid(existing);
  if (!window)
    OwnedWindowCreate(d);
  else if (window->style & GW_STYLE_SHOWN)
    OwnedWindowHide(window);
  else
    OwnedWindowShow(window, d);
}
