// pump_messages.h - the message pump of the GUI tests: dispatches the GUI thread's messages until
// a condition holds or the time is up. A test window's timer (kPumpTimer, every 20 ms) keeps the
// wait short when nothing else arrives.
#pragma once

#include <stdint.h>

#include <functional>

#include "plat/gui/window.h"

namespace torviktest {

constexpr uintptr_t kPumpTimer = 999;

inline bool PumpUntil(const std::function<bool()>& cond, int ms = 3000) {
  const uint32_t start = platTickCount();
  PlatMsg m;
  while (static_cast<int>(platTickCount() - start) < ms) {
    while (platPeekMessage(&m, true)) {
      if (m.message != WM_QUIT) platDispatchMessage(&m);
      if (cond()) return true;
    }
    if (cond()) return true;
    platWaitMessage();
  }
  return cond();
}

}  // namespace torviktest
