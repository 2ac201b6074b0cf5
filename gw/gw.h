// gw.h - the toolkit's chief header: start-up, the API record through which the application
// reaches the window operations, the message loop, shutdown and the hooks of the private
// messages that worker threads send to the main window.
#pragma once

#include <stdint.h>

#include "gw/glcontext.h"
#include "gw/window.h"

// The API record: eleven slots, 3 to 8 empty.
struct gwApi {
  gwWindow* (*windowCreate)(int32_t x, int32_t y, int32_t width, int32_t height, gwWindow* owner,
                            void* userData, uint32_t style);               // slot 0
  int (*windowShow)(gwWindow* window, const char* title, uint32_t style);  // slot 1
  void (*run)(int32_t mode);                                               // slot 2
  void* reserved[6];                                                       // slots 3-8
  int (*windowClose)(gwWindow* window);                                    // slot 9
  int (*shutdown)();                                                       // slot 10
};

// Private messages: worker threads send them with platSendMessage to the main window.
enum : uint32_t {
  GW_MSG_REFRESH = 0x501,  // WM_USER + 1: the refresh hook, no arguments
  GW_MSG_ONESHOT = 0x502,  // WM_USER + 2: the one-shot hook with wParam, then cleared
  GW_MSG_NOTIFY = 0x503,   // WM_USER + 3: the notify hook with (wParam, lParam)
};

using gwRefreshHook = void (*)();
using gwOneShotHook = void (*)(int wParam);
using gwNotifyHook = void (*)(int wParam, int lParam);

// Returns the API record, or null (no display, no common library). Idempotent.
gwApi* gwInit();
// Runs the message loop until WM_QUIT (mode 1: peek, then wait; otherwise get / dispatch).
void gwRun(int32_t mode);
int gwShutdown();
// Hooks of the private messages, stored with an interlocked exchange; each returns the
// previous hook.
gwRefreshHook gwSetRefreshHook(gwRefreshHook hook);
gwOneShotHook gwSetOneShotHook(gwOneShotHook hook);
gwNotifyHook gwSetNotifyHook(gwNotifyHook hook);
