// input_fixture.h - a shown toolkit window for input tests, widgets added from descriptors, and
// messages injected through the window procedure: pointer presses, releases and motion at a
// widget, keys with a keyboard state of the test's own, timer ticks driven by the test.
#pragma once

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "window_fixture.h"
#include "gw/edit.h"
#include "gw/edit_state.h"
#include "gw/input.h"
#include "gw/input_calls.h"
#include "gw/toolkit.h"
#include "gw/value_field.h"
#include "gw/widget.h"
#include "tests/programs/widget_desc.h"

namespace gwtest {

// Keyboard state, clock, clipboard and pointer the input code sees during a test.
struct FakeInput {
  static inline uint8_t keys[256];
  static inline uint32_t now = 100000;
  static inline std::string clipboard;
  static inline bool clipboardFails = false;
  static inline std::vector<uint32_t> sent;  // messages sent to windows by the input code
  static inline int cursorX = -1000, cursorY = -1000;

  static void Install() {
    memset(keys, 0, sizeof keys);
    clipboard.clear();
    clipboardFails = false;
    sent.clear();
    gwInputSys.getKeyState = [](uint32_t vk) -> int16_t { return (keys[vk & 0xFF] & 0x80) ? -0x8000 : 0; };
    gwInputSys.getKeyboardState = [](uint8_t s[256]) { memcpy(s, keys, 256); };
    gwInputSys.tickCount = [] { return now; };
    gwInputSys.clipboardSetText = [](const char* t) {
      if (clipboardFails) return false;
      clipboard = t;
      return true;
    };
    gwInputSys.clipboardGetText = [](std::string* out) {
      if (clipboardFails) return false;
      *out = clipboard;
      return true;
    };
    gwInputSys.sendMessage = [](PlatWnd h, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
      sent.push_back(m);
      return m == WM_CLOSE ? platSendMessage(h, m, wp, lp) : 0;
    };
    gwInputSys.getCursorPos = [](int* x, int* y) {
      *x = cursorX;
      *y = cursorY;
      return true;
    };
  }
  static void Hold(std::initializer_list<uint32_t> vks) {
    memset(keys, 0, sizeof keys);
    for (uint32_t vk : vks) {
      keys[vk] = 0x80;
      if (vk == VK_LSHIFT || vk == VK_RSHIFT) keys[VK_SHIFT] = 0x80;
      if (vk == VK_LCONTROL || vk == VK_RCONTROL) keys[VK_CONTROL] = 0x80;
      if (vk == VK_LMENU || vk == VK_RMENU) keys[VK_MENU] = 0x80;
    }
  }
};

struct InputWindow : Toolkit {
  gwWindow* w = nullptr;

  void SetUp() override {
    // The real pointer stays off the test windows: its motion would reach them as well.
    ASSERT_EQ(std::system("xdotool mousemove 0 0"), 0);
    Toolkit::SetUp();
    FakeInput::Install();
    w = gwWindowCreate(30, 30, 320, 200, nullptr, nullptr, 0);
    ASSERT_TRUE(w && w->hwnd);
    gwSelect(w, nullptr);
  }
  void TearDown() override {
    gwInputSysRestore();
    Toolkit::TearDown();
  }

  static gwWgtDesc Desc(int kind, const char* text = nullptr) { return TestWidgetDesc(kind, text); }
  gwWgt* Add(const gwWgtDesc& d, gwWgt* parent = nullptr, uint32_t addFlags = 0) {
    gwWgt* x = gWgtAdd(w, parent, &d, addFlags);
    EXPECT_NE(x, nullptr);
    return x;
  }
  gwWgt* Field(const char* text, int format, float width = 80) {
    gwWgtDesc d = Desc(6, text);
    d.width = width;
    d.format = format;
    d.style = GW_WSTYLE_EDITABLE | GW_WSTYLE_TEXT_CLIP;  // as the monitor's value fields
    return Add(d);
  }

  // Shows the window, waits until it is drawable, and takes the toolkit timers away: the test
  // drives them itself with Tick.
  void Show() {
    ASSERT_EQ(gwWindowShow(w, "input test", GW_STYLE_SHOWN), 1);
    ASSERT_TRUE(PumpUntil([&] { return !(w->state & GW_STATE_NO_DRAW) && platIsWindowVisible(w->hwnd); }));
    PumpUntil([] { return false; }, 60);
    gwWindowSys.timerTick = [](PlatWnd, uintptr_t) {};
  }
  void Tick(uintptr_t id, int times = 1) {
    for (int i = 0; i < times; ++i) gwTimerTick(w->hwnd, id);
  }

  // Client point at the middle of a widget of a top-left row.
  static int Cx(const gwWgt* x) { return static_cast<int>(x->x + x->cellWidth / 2); }
  static int Cy(const gwWgt* x) { return static_cast<int>(x->y + x->cellHeight / 2); }
  intptr_t Send(uint32_t m, int x, int y, uintptr_t wp = MK_LBUTTON) {
    return platSendMessage(w->hwnd, m, wp, PlatMakeLParam(x, y));
  }
  void Down(int x, int y) { Send(WM_LBUTTONDOWN, x, y); }
  void Up(int x, int y) { Send(WM_LBUTTONUP, x, y, 0); }
  void Move(int x, int y) { Send(WM_MOUSEMOVE, x, y); }
  void Click(const gwWgt* x) { Click(Cx(x), Cy(x)); }
  void Click(int x, int y) {
    Down(x, y);
    Up(x, y);
  }
  // A key pressed and released with the keys in `held` down (virtual keys of the sides).
  void Key(uint32_t vk, std::initializer_list<uint32_t> held = {}, int repeat = 0) {
    FakeInput::Hold(held);
    const intptr_t down = repeat ? (repeat | KEY_WAS_DOWN) : 1;
    PlatWnd h = w->hwnd;  // the key may close the window
    platSendMessage(h, WM_KEYDOWN, vk, down);
    if (platIsWindow(h)) platSendMessage(h, WM_KEYUP, vk, 1 | KEY_WAS_DOWN | KEY_RELEASED);
    FakeInput::Hold({});
  }
  void KeyDownOnly(uint32_t vk, std::initializer_list<uint32_t> held = {}) {
    FakeInput::Hold(held);
    platSendMessage(w->hwnd, WM_KEYDOWN, vk, 1);
  }
  void KeyUpOnly(uint32_t vk) {
    platSendMessage(w->hwnd, WM_KEYUP, vk, 1 | KEY_WAS_DOWN | KEY_RELEASED);
    FakeInput::Hold({});
  }
  // Types text of digits, letters, blanks and the keys of + - . / * ( ) : as keys would.
  void Type(const char* text) {
    for (const char* p = text; *p; ++p) {
      const char c = *p;
      if (c >= 'a' && c <= 'z') Key(static_cast<uint32_t>(c - 'a' + 'A'));
      else if (c >= 'A' && c <= 'Z') Key(static_cast<uint32_t>(c), {VK_LSHIFT});
      else if (c >= '0' && c <= '9') Key(static_cast<uint32_t>(c));
      else if (c == ' ') Key(VK_SPACE);
      else if (c == '.') Key(VK_OEM_PERIOD);
      else if (c == '-') Key(VK_OEM_MINUS);
      else if (c == '+') Key(VK_OEM_PLUS, {VK_LSHIFT});
      else if (c == '*') Key('8', {VK_LSHIFT});
      else if (c == '(') Key('9', {VK_LSHIFT});
      else if (c == ')') Key('0', {VK_LSHIFT});
      else if (c == '/') Key(VK_OEM_2);
      else if (c == ':') Key(VK_OEM_1, {VK_LSHIFT});
      else ADD_FAILURE() << "no key for " << c;
    }
  }
  static std::string Text(const gwWgt* x) { return x->text ? std::string(x->text) : std::string(); }
};

}  // namespace gwtest
