// window_internal.h - toolkit globals shared by the window files (gw/window.cpp, gw/wndproc.cpp,
// gw/run.cpp); not for other modules, which use gw/window.h and gw/window_hooks.h.
#pragma once

#include <atomic>
#include <unordered_set>

#include "gw/gw.h"

// Quit state bits.
enum : uint32_t { kGwQuitting = 0x4, kGwClosingAll = 0x8 };

struct gwToolkit {
  gwApi* api = nullptr;
  gwWindow* first = nullptr;          // head of the top-level list
  gwWindow* lastFound = nullptr;      // one-entry cache of gwWindowFind
  gwWindow* current = nullptr;        // target of widget insertion
  std::unordered_set<gwWindow*> live; // every record not yet freed
  int screenWidth = 0, screenHeight = 0;
  PlatCursor cursors[4] = {};
  gwWindow* timerPoll = nullptr;      // holder of timer 1
  gwWindow* timerCaret = nullptr;     // holder of timer 3
  uint32_t quit = 0;
  uint32_t lastStyleBits = 0;         // last bits given to gwWindowSetStyle
  bool exclusiveGiven = false;        // a window has had the exclusive bit
  uint32_t defaultBackground = kGwDefaultBackground;
  std::atomic<gwRefreshHook> refreshHook{nullptr};
  std::atomic<gwOneShotHook> oneShotHook{nullptr};
  std::atomic<gwNotifyHook> notifyHook{nullptr};
};

extern gwToolkit gwTk;

intptr_t gwWindowProc(PlatWnd hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Creates the platform window of a record from its toolkit style; false on failure (the
// record then has no platform window).
bool gwWindowCreatePlatform(gwWindow* window, const char* title);
// Frees every window (top-level windows with their child windows).
void gwWindowFreeAll();
// Frees child windows marked closing.
void gwWindowSweep();
void gwRefreshScreenSize();
// Refreshes the cached client and outer sizes and the position from the platform window.
void gwWindowCacheGeometry(gwWindow* window);
