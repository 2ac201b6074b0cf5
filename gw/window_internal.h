// window_internal.h - what the window files share (gw/window.cpp, gw/wndproc.cpp,
// gw/run.cpp); not for other modules, which use gw/window.h.
#pragma once

#include "gw/gw.h"
#include "gw/toolkit.h"

// Quit state bits.
enum : uint32_t { kGwQuitting = 0x4, kGwClosingAll = 0x8 };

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
