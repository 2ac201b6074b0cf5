// run.cpp - toolkit start-up, the message loop and shutdown.
#include "Common/clib/common_lib.h"
#include "gw/font.h"
#include "gw/input.h"
#include "gw/value_text.h"
#include "gw/widget.h"
#include "gw/window_hooks.h"
#include "gw/window_internal.h"

gwApi* gwInit() {
  if (gwTk.api) return gwTk.api;
  if (ClibInit(nullptr) != 0) return nullptr;
  gwFontInstallHooks();
  gwWidgetsInstallHooks();
  gwInputInstallHooks();
  gwHooks.calcRelease = gwValueTextRelease;
  if (gwHooks.fontStartUp) gwHooks.fontStartUp();
  if (!platOpen()) {
    ClibSystemMessageBox(nullptr, "RegisterClass() failed:  Can`t register window class.", "Error",
                         MB_OK);
    return nullptr;
  }
  gwRefreshScreenSize();
  gwTk.cursors[0] = platLoadCursor(IDC_ARROW);
  if (gwTk.cursors[0]) {
    gwTk.cursors[1] = platLoadCursor(IDC_IBEAM);
    gwTk.cursors[2] = platLoadCursor(IDC_CROSS);
    gwTk.cursors[3] = platLoadCursor(IDC_UPARROW);
  }
  gwApi* api = new (std::nothrow) gwApi{};
  if (!api) {
    ReportError("gwInit", CLIB_ERR_ALLOC);
    return nullptr;
  }
  api->windowCreate = gwWindowCreate;
  api->windowShow = gwWindowShow;
  api->run = gwRun;
  api->windowClose = gwWindowClose;
  api->shutdown = gwShutdown;
  gwTk.api = api;
  return api;
}

void gwRun(int32_t mode) {
  bool anyPlatform = false;
  for (gwWindow* top = gwTk.first; top && !anyPlatform; top = top->nextTopLevel) anyPlatform = top->hwnd != nullptr;
  if (!gwTk.first || !anyPlatform) return;
  gwTk.lastFound = nullptr;
  gwTk.current = nullptr;
  PlatMsg msg;
  if (mode == 1) {
    for (;;) {
      if (platPeekMessage(&msg, false)) {
        if (!platGetMessage(&msg)) break;
        platDispatchMessage(&msg);
      } else {
        platWaitMessage();
      }
    }
  } else {
    while (platGetMessage(&msg)) platDispatchMessage(&msg);
  }
  gwWindowFreeAll();
  // Every window is gone: a later loop starts without the quit of this one.
  gwTk.quit = 0;
}

int gwShutdown() {
  gwWindowFreeAll();
  if (gwHooks.drawCachesReset) gwHooks.drawCachesReset();
  gwTk.defaultBackground = kGwDefaultBackground;
  gwTk.quit = 0;
  gwTk.lastStyleBits = 0;
  gwTk.exclusiveGiven = false;
  if (gwHooks.inputReset) gwHooks.inputReset();
  gwButtonState = 0;
  gwTk.timerPoll = gwTk.timerCaret = nullptr;
  if (gwHooks.editReset) gwHooks.editReset();
  platClose();
  gwTk.first = gwTk.lastFound = gwTk.current = nullptr;
  gwTk.screenWidth = gwTk.screenHeight = 0;
  for (PlatCursor& c : gwTk.cursors) c = 0;
  gwTk.refreshHook.store(nullptr);
  gwTk.oneShotHook.store(nullptr);
  gwTk.notifyHook.store(nullptr);
  delete gwTk.api;
  gwTk.api = nullptr;
  if (gwHooks.calcRelease) gwHooks.calcRelease();
  return 0;
}
