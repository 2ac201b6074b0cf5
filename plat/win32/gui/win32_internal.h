// win32_internal.h - the Windows window layer's own record: one PlatWindow per system window of
// class "ZR_GW", found from the system window through its user data, and the process-wide
// state of the layer (the GUI thread, the live windows, the cursor, the program icon).
#pragma once

#include "plat/win32/gui/system_names.h"

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "plat/gui/messages.h"

struct PlatWindow {
  HWND hwnd = nullptr;
  HDC dc = nullptr;  // the class's own device context (CS_OWNDC)
  PlatWndProc proc = nullptr;
  std::string title;  // code page 1251
  int minWidth = 0, minHeight = 0;
  void* createParam = nullptr;
};

struct Win32State {
  std::mutex lock;                 // guards live (other threads ask platIsWindow)
  std::set<PlatWindow*> live;
  std::atomic<DWORD> guiThread{0};
  bool open = false;
  ATOM windowClass = 0;
  HCURSOR cursor = nullptr;        // the cursor platSetCursor set last
  HICON icon = nullptr;            // the program icon, for every window
  PlatWindow* creating = nullptr;  // the record of the window being created (before its user data)
  std::string openError;
};

Win32State& Win32();
// The record of a system window of ours, or null.
PlatWindow* Win32Find(HWND hwnd);
bool Win32Live(PlatWnd w);
