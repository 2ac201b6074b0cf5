// input_calls.h - the platform calls of the input and editing code, routed through one table
// that tests replace: a pointer somewhere else, a keyboard state of their own, a clock they
// drive, a clipboard that fails.
#pragma once

#include <stdint.h>

#include <string>

#include "plat/gui/window.h"

struct gwInputSysCalls {
  bool (*getCursorPos)(int* x, int* y);
  PlatWnd (*windowFromPoint)(int x, int y);
  PlatWnd (*setCapture)(PlatWnd hwnd);
  bool (*releaseCapture)();
  PlatWnd (*getCapture)();
  PlatCursor (*setCursor)(PlatCursor cursor);
  PlatWnd (*getActiveWindow)();
  int16_t (*getKeyState)(uint32_t vk);
  void (*getKeyboardState)(uint8_t state[256]);
  int (*toAscii)(uint32_t vk, uint32_t scanCode, const uint8_t state[256], char* out);
  // Messages the input code sends to windows (WM_CLOSE, moving a window by its empty area).
  intptr_t (*sendMessage)(PlatWnd hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam);
  uint32_t (*tickCount)();  // milliseconds, for the double-click stamp
  bool (*clipboardSetText)(const char* text);
  bool (*clipboardGetText)(std::string* out);
};

extern gwInputSysCalls gwInputSys;
extern const gwInputSysCalls kGwInputSysDefault;  // the platform's calls
void gwInputSysRestore();                         // gwInputSys = kGwInputSysDefault
