// x11_fixture.h - a platform window whose procedure records every message, a pump that waits
// for a condition (never a fixed sleep), and a second display connection that plays the
// outside world (synthetic input, another client).
#pragma once

#include <gtest/gtest.h>
// After gtest: Xlib defines macros (None, Bool) that clash with it.
#include <X11/Xlib.h>

#include <functional>
#include <vector>

#include "tests/pump_messages.h"
#include "plat/gui/window.h"

namespace x11test {

inline std::vector<PlatMsg>& Log() {
  static std::vector<PlatMsg> log;
  return log;
}

// A private message the recording procedure answers itself, with an answer only it gives.
constexpr uint32_t kAsk = WM_USER + 7;
constexpr intptr_t AskAnswer(uintptr_t wParam, intptr_t lParam) {
  return static_cast<intptr_t>(wParam) * 1000 + lParam + 1;
}

inline intptr_t RecordingProc(PlatWnd hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  Log().push_back(PlatMsg{hwnd, message, wParam, lParam, 0});
  if (message == kAsk) return AskAnswer(wParam, lParam);
  return platDefWindowProc(hwnd, message, wParam, lParam);
}

using torviktest::kPumpTimer;
using torviktest::PumpUntil;

struct WindowFixture : ::testing::Test {
  PlatWnd hwnd = nullptr;
  Display* outside = nullptr;

  void SetUp() override {
    ASSERT_TRUE(platOpen());
    Log().clear();
    PlatWindowDesc d{};
    d.x = 40;
    d.y = 40;
    d.width = 160;
    d.height = 120;
    d.title = "x11 test";
    d.style = WS_POPUP;
    d.proc = RecordingProc;
    hwnd = platCreateWindow(&d);
    ASSERT_NE(hwnd, nullptr);
    platSetTimer(hwnd, kPumpTimer, 20);  // wakes the pump now and then
    platShowWindow(hwnd, SW_SHOWNORMAL);
    outside = XOpenDisplay(nullptr);
    ASSERT_NE(outside, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Seen(WM_ACTIVATE); }));
  }

  void TearDown() override {
    if (outside) XCloseDisplay(outside);
    if (platIsWindow(hwnd)) platDestroyWindow(hwnd);
    platClose();
  }

  bool Seen(uint32_t message) const {
    for (const PlatMsg& m : Log())
      if (m.message == message) return true;
    return false;
  }

  std::vector<PlatMsg> Only(std::initializer_list<uint32_t> messages) const {
    std::vector<PlatMsg> out;
    for (const PlatMsg& m : Log())
      for (uint32_t want : messages)
        if (m.message == want) out.push_back(m);
    return out;
  }
};

}  // namespace x11test
