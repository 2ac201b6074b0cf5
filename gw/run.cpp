// run.cpp - toolkit start-up, the message loop and shutdown.
#include <stdio.h>

#include "Common/clib/common_lib.h"
#include "gw/edit.h"
#include "gw/font.h"
#include "gw/input.h"
#include "gw/value_text.h"
#include "gw/toolkit.h"
#include "gw/widget.h"
#include "gw/window_internal.h"

gwApi* gwInit() {
  if (gwTk.api) return gwTk.api;
  if (ClibInit(nullptr) != 0) return nullptr;
  gwInputStartUp();
  gwFontStartUp();
  if (!platOpen()) {
    // The box's text names no cause; the display and the reason are the line before it (on
    // standard error too: without a display that is where the box goes).
    if (const char* why = platOpenError(); *why) {
      LogMessage("%s", why);
      fprintf(stderr, "%s\n", why);
    }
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
  gwEditReset();
  gwValueTextRelease();
  platClose();
  delete gwTk.api;
  gwToolkitReset();
  return 0;
}
