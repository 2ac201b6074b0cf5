// Keys and pointer events from the X server turned into messages: virtual keys, the lParam
// bits, auto-repeat, key state and characters; double clicks and the wheel.
#include "x11_fixture.h"

#include <X11/keysym.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "plat/gui/clipboard.h"
#include "plat/gui/keyboard.h"
#include "plat/x11/x11_internal.h"

namespace {

using x11test::Log;
using x11test::PumpUntil;

// Feeds X events to the fixture window and checks the messages its procedure records. Most tests
// send synthetic events over the outside connection, which keeps their order, so a whole batch can
// be sent before the pump runs; a few drive the server's real keyboard and pointer through
// xdotool. Keys and motions draw rising times from one counter, while button events take explicit
// times because double clicks depend on them. The message log is shared and keeps growing, so
// tests that count messages over several rounds clear it between them.
struct Input : x11test::WindowFixture {
  Time time = 1000;

  // The state argument holds the modifiers in force before the event, as X reports them: a Shift
  // press is sent without ShiftMask, its release with it.
  void SendKey(KeySym sym, bool press, unsigned state = 0, PlatWnd to = nullptr) {
    XEvent ev{};
    ev.xkey.type = press ? KeyPress : KeyRelease;
    ev.xkey.display = outside;
    ev.xkey.window = platWindowId(to ? to : hwnd);
    ev.xkey.root = DefaultRootWindow(outside);
    ev.xkey.time = ++time;
    ev.xkey.state = state;
    // The event carries a key code, not a symbol, so the code under test has to derive the key
    // from code and state. A symbol missing from the keyboard map gives 0 and fails below.
    ev.xkey.keycode = XKeysymToKeycode(outside, sym);
    ev.xkey.same_screen = True;
    ASSERT_NE(ev.xkey.keycode, 0u) << "no key code for symbol " << sym;
    XSendEvent(outside, ev.xkey.window, False, press ? KeyPressMask : KeyReleaseMask, &ev);
    XFlush(outside);
  }

  void SendButton(unsigned button, bool press, Time t, int x, int y) {
    XEvent ev{};
    ev.xbutton.type = press ? ButtonPress : ButtonRelease;
    ev.xbutton.display = outside;
    ev.xbutton.window = platWindowId(hwnd);
    ev.xbutton.root = DefaultRootWindow(outside);
    ev.xbutton.time = t;
    ev.xbutton.x = x;
    ev.xbutton.y = y;
    // The fixture places its window at (40, 40); the wheel test relies on these screen
    // coordinates.
    ev.xbutton.x_root = x + 40;
    ev.xbutton.y_root = y + 40;
    ev.xbutton.button = button;
    ev.xbutton.same_screen = True;
    XSendEvent(outside, ev.xbutton.window, False, press ? ButtonPressMask : ButtonReleaseMask, &ev);
    XFlush(outside);
  }

  void SendMotion(int x, int y, unsigned state) {
    XEvent ev{};
    ev.xmotion.type = MotionNotify;
    ev.xmotion.display = outside;
    ev.xmotion.window = platWindowId(hwnd);
    ev.xmotion.root = DefaultRootWindow(outside);
    ev.xmotion.time = ++time;
    ev.xmotion.x = x;
    ev.xmotion.y = y;
    ev.xmotion.state = state;
    ev.xmotion.same_screen = True;
    // Not flushed here: motions go out with the next SendButton or XSync.
    XSendEvent(outside, ev.xmotion.window, False, PointerMotionMask, &ev);
  }

  std::vector<PlatMsg> Keys() const {
    return Only({WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP});
  }
  // Returns whatever has arrived when the wait ends, perhaps fewer or more than count, so callers
  // check the size before indexing.
  std::vector<PlatMsg> WaitKeys(size_t count) {
    PumpUntil([&] { return Keys().size() >= count; });
    return Keys();
  }
};

TEST_F(Input, KeysBecomeVirtualKeysWithTheirLParamBits) {
  // KP_Left appears twice with the same key code; Mod2Mask alone turns it from the arrow into
  // numpad 4. F10 is expected as a system key even without Alt.
  struct Case {
    KeySym sym;
    unsigned state;
    uint32_t message;
    uint32_t vk;
    bool extended;
  } const cases[] = {
      {XK_a, 0, WM_KEYDOWN, 'A', false},
      {XK_7, 0, WM_KEYDOWN, '7', false},
      {XK_space, 0, WM_KEYDOWN, VK_SPACE, false},
      {XK_Left, 0, WM_KEYDOWN, VK_LEFT, true},
      {XK_Delete, 0, WM_KEYDOWN, VK_DELETE, true},
      {XK_Return, 0, WM_KEYDOWN, VK_RETURN, false},
      {XK_KP_Enter, 0, WM_KEYDOWN, VK_RETURN, true},
      {XK_KP_Left, 0, WM_KEYDOWN, VK_LEFT, false},        // keypad without Num Lock
      {XK_KP_Left, Mod2Mask, WM_KEYDOWN, VK_NUMPAD0 + 4, false},
      {XK_KP_Divide, 0, WM_KEYDOWN, VK_DIVIDE, true},
      {XK_Control_R, 0, WM_KEYDOWN, VK_CONTROL, true},
      {XK_Shift_L, 0, WM_KEYDOWN, VK_SHIFT, false},
      {XK_F10, 0, WM_SYSKEYDOWN, VK_F1 + 9, false},
      {XK_F5, 0, WM_KEYDOWN, VK_F1 + 4, false},
      {XK_semicolon, 0, WM_KEYDOWN, VK_OEM_1, false},
      {XK_bracketleft, 0, WM_KEYDOWN, VK_OEM_4, false},
      {XK_Escape, 0, WM_KEYDOWN, VK_ESCAPE, false},
  };
  for (const Case& c : cases) {
    Log().clear();
    SendKey(c.sym, true, c.state);
    SendKey(c.sym, false, c.state);
    const auto keys = WaitKeys(2);
    ASSERT_EQ(keys.size(), 2u) << "symbol " << c.sym;
    EXPECT_EQ(keys[0].message, c.message) << "symbol " << c.sym;
    EXPECT_EQ(keys[0].wParam, c.vk) << "symbol " << c.sym;
    const uint32_t down = static_cast<uint32_t>(keys[0].lParam);
    // The low 16 bits hold the repeat count.
    EXPECT_EQ(down & 0xFFFF, 1u);
    EXPECT_EQ((down & KEY_EXTENDED) != 0, c.extended) << "symbol " << c.sym;
    // Holds because each case releases its key before the next one presses.
    EXPECT_EQ(down & (KEY_WAS_DOWN | KEY_RELEASED), 0u);
    const uint32_t up = static_cast<uint32_t>(keys[1].lParam);
    EXPECT_EQ(up & (KEY_WAS_DOWN | KEY_RELEASED), KEY_WAS_DOWN | KEY_RELEASED);
    EXPECT_EQ(keys[1].wParam, c.vk);
  }
}

TEST_F(Input, HeldKeyRepeatsWithPreviousStateAndKeyStateFollows) {
  SendKey(XK_Shift_L, true);
  SendKey(XK_b, true, ShiftMask);
  SendKey(XK_b, true, ShiftMask);  // auto-repeat: a press without release
  auto keys = WaitKeys(3);
  // Index 0 is Shift, 1 the first press of b and 2 its repeat.
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[1].lParam & KEY_WAS_DOWN, 0);
  EXPECT_NE(keys[2].lParam & KEY_WAS_DOWN, 0);
  // A negative state means the key is down, as the top bit is the sign.
  EXPECT_LT(platGetKeyState(VK_SHIFT), 0);
  EXPECT_LT(platGetKeyState(VK_LSHIFT), 0);
  EXPECT_GE(platGetKeyState(VK_RSHIFT), 0);
  SendKey(XK_b, false, ShiftMask);
  SendKey(XK_Shift_L, false, ShiftMask);
  // The log was not cleared, so the two releases bring the total to five.
  WaitKeys(5);
  EXPECT_GE(platGetKeyState(VK_SHIFT), 0);
}

// A window destroyed with key messages still queued for it (a dialog closed by its own key)
// takes their key states along: later keys of other windows are read with their own state.
TEST_F(Input, KeysQueuedForADestroyedWindowLeaveNoStateBehind) {
  PlatWindowDesc d{};
  d.width = d.height = 50;
  d.title = "dialog";
  d.style = WS_POPUP;
  d.proc = x11test::RecordingProc;
  const PlatWnd dialog = platCreateWindow(&d);
  ASSERT_NE(dialog, nullptr);
  for (int round = 0; round < 3; ++round) {
    SendKey(XK_Control_L, true, 0, dialog);
    SendKey(XK_o, true, ControlMask, dialog);
    SendKey(XK_o, false, ControlMask, dialog);
    SendKey(XK_Control_L, false, ControlMask, dialog);
  }
  // The server has handled all the sends once this returns, so the reads below can find every
  // event.
  XSync(outside, False);
  // Read the events into the queue without taking any message.
  PlatMsg peeked;
  // Three rounds of four key events make 12 messages. Peeking without removal leaves them in the
  // queue, so their key states have not been taken yet. The loop gives up after about 3 s.
  for (int i = 0; i < 300 && X11KeyMessagesQueued() < 12; ++i) {
    platPeekMessage(&peeked, false);
    usleep(10000);
  }
  ASSERT_EQ(X11KeyMessagesQueued(), 12u);
  platDestroyWindow(dialog);
  EXPECT_EQ(X11KeyMessagesQueued(), 0u);
  Log().clear();
  // The states are checked after ordinary keys have been taken from the queue, so a leftover Ctrl
  // or O press would show by then.
  SendKey(XK_a, true);
  SendKey(XK_a, false);
  ASSERT_EQ(WaitKeys(2).size(), 2u);
  EXPECT_GE(platGetKeyState(VK_CONTROL), 0);
  EXPECT_GE(platGetKeyState(VK_LCONTROL), 0);
  EXPECT_GE(platGetKeyState('O'), 0);
}

TEST_F(Input, AltMakesSystemKeysWithTheContextBit) {
  SendKey(XK_Alt_L, true);
  SendKey(XK_x, true, Mod1Mask);
  SendKey(XK_x, false, Mod1Mask);
  SendKey(XK_Alt_L, false, Mod1Mask);
  const auto keys = WaitKeys(4);
  // Index 0 is the Alt press, 1 and 2 are X, and 3 is the release of Alt, which is still a system
  // key.
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[1].message, WM_SYSKEYDOWN);
  EXPECT_EQ(keys[1].wParam, static_cast<uintptr_t>('X'));
  EXPECT_NE(keys[1].lParam & KEY_ALT_DOWN, 0);
  EXPECT_EQ(keys[2].message, WM_SYSKEYUP);
  EXPECT_EQ(keys[3].message, WM_SYSKEYUP);
  EXPECT_EQ(keys[3].wParam, static_cast<uintptr_t>(VK_MENU));
}

TEST_F(Input, RealKeyHeldThroughTheServerRepeatsDetectably) {
  // xdotool types through the XTEST extension, as a keyboard would; the server repeats a held
  // key, and detectable auto-repeat leaves out the releases between the repeats.
  ASSERT_EQ(std::system("xdotool keydown --delay 0 a"), 0);
  // Three presses are the first one and at least two repeats by the server.
  ASSERT_TRUE(PumpUntil([&] { return Only({WM_KEYDOWN}).size() >= 3; }, 4000));
  // Without this the server would go on holding the key after the test.
  ASSERT_EQ(std::system("xdotool keyup --delay 0 a"), 0);
  ASSERT_TRUE(PumpUntil([&] { return Seen(WM_KEYUP); }));
  const auto downs = Only({WM_KEYDOWN});
  EXPECT_EQ(downs[0].wParam, static_cast<uintptr_t>('A'));
  EXPECT_EQ(downs[0].lParam & KEY_WAS_DOWN, 0);
  EXPECT_NE(downs[1].lParam & KEY_WAS_DOWN, 0);
  // One release in all, although the key repeated.
  EXPECT_EQ(Only({WM_KEYUP}).size(), 1u);
}

// The count is the number of characters produced, 0 for keys such as Delete or the arrows. Caps
// Lock affects letters but not digits, and Shift undoes it.
TEST_F(Input, CharactersOfKeysUnderAKeyboardState) {
  struct Case {
    uint32_t vk;
    bool shift, ctrl, caps;
    int count;
    char ch;
  } const cases[] = {
      {'A', false, false, false, 1, 'a'},   {'A', true, false, false, 1, 'A'},
      {'A', false, false, true, 1, 'A'},    {'A', true, false, true, 1, 'a'},
      {'1', true, false, false, 1, '!'},    {'1', false, false, true, 1, '1'},
      {'O', false, true, false, 1, '\x0f'},  // Ctrl+O is a control character
      {'1', false, true, false, 0, 0},      {VK_RETURN, false, false, false, 1, '\r'},
      {VK_RETURN, false, true, false, 1, '\n'},  // Ctrl+Enter is the line feed
      {VK_BACK, false, false, false, 1, '\b'}, {VK_DELETE, false, false, false, 0, 0},
      {VK_LEFT, false, false, false, 0, 0},  {VK_OEM_2, false, false, false, 1, '/'},
  };
  for (const Case& c : cases) {
    uint8_t state[256] = {};
    // The top bit marks a key as held, the lowest one a lock as switched on.
    if (c.shift) state[VK_SHIFT] = 0x80;
    if (c.ctrl) state[VK_CONTROL] = 0x80;
    if (c.caps) state[VK_CAPITAL] = 1;
    char out = 0;
    EXPECT_EQ(platToAscii(c.vk, 0, state, &out), c.count) << "vk " << c.vk;
    // With no character produced the content of out is not checked.
    if (c.count) {
      EXPECT_EQ(out, c.ch) << "vk " << c.vk;
    }
  }
}

TEST_F(Input, SecondPressCloseInTimeAndPlaceIsADoubleClick) {
  struct Press {
    unsigned button;
    Time time;
    int x, y;
    uint32_t expected;
  } const presses[] = {
      {1, 10000, 50, 50, WM_LBUTTONDOWN},
      {1, 10300, 53, 52, WM_LBUTTONDBLCLK},   // within 500 ms and 4 pixels
      {1, 10400, 53, 52, WM_LBUTTONDOWN},     // a third press starts again
      {1, 11000, 53, 52, WM_LBUTTONDOWN},     // too late
      {1, 11100, 60, 52, WM_LBUTTONDOWN},     // too far
      {3, 11200, 60, 52, WM_RBUTTONDOWN},     // another button
      {3, 11300, 61, 52, WM_RBUTTONDBLCLK},
  };
  // All presses are sent in one burst, so the result has to follow from the event times and not
  // from the clock. The fourth press comes 600 ms after the third, and the fifth lies 7 pixels to
  // the right of the fourth.
  for (const Press& p : presses) {
    SendButton(p.button, true, p.time, p.x, p.y);
    SendButton(p.button, false, p.time + 20, p.x, p.y);
  }
  auto got = [&] { return Only({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONDBLCLK}); };
  // Waits for the releases too, as the last of them comes after the last press.
  ASSERT_TRUE(PumpUntil([&] {
    return got().size() >= std::size(presses) &&
           Only({WM_LBUTTONUP, WM_RBUTTONUP}).size() >= std::size(presses);
  }));
  const auto msgs = got();
  for (size_t k = 0; k < std::size(presses); ++k) {
    EXPECT_EQ(msgs[k].message, presses[k].expected) << "press " << k;
    EXPECT_EQ(PlatLoWord(msgs[k].lParam), presses[k].x);
    // The button's own bit is already set in the message of its press.
    EXPECT_NE(msgs[k].wParam & (presses[k].button == 1 ? MK_LBUTTON : MK_RBUTTON), 0u);
  }
  EXPECT_EQ(Only({WM_LBUTTONUP, WM_RBUTTONUP}).size(), std::size(presses));
}

// Events that arrive together, as when the program is late: a run of motions collapses to its
// last one, but no motion is taken from beyond a button event, so a drag ends where it was
// released and the moves after the release come after it.
TEST_F(Input, MotionsCollapseOnlyUpToTheNextButtonEvent) {
  SendButton(1, true, 20000, 10, 50);
  SendMotion(10, 40, Button1Mask);
  SendMotion(10, 30, Button1Mask);
  SendButton(1, false, 20100, 10, 30);
  SendMotion(10, 5, 0);
  SendMotion(12, 3, 0);
  // Puts the whole batch at the server before the pump starts, so motions that belong together can
  // be seen together.
  XSync(outside, False);
  auto pointer = [&] { return Only({WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP}); };
  // True once the motion to y = 3, the last event sent, has been recorded.
  auto last = [&] {
    for (const PlatMsg& m : pointer())
      if (m.message == WM_MOUSEMOVE && PlatHiWord(m.lParam) == 3) return true;
    return false;
  };
  ASSERT_TRUE(PumpUntil([&] { return Seen(WM_LBUTTONUP) && last(); }));
  const auto m = pointer();
  // Six events give four messages: the press, the move to y = 30 (40 is dropped), the release, and
  // the move to (12, 3) (y = 5 is dropped).
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0].message, WM_LBUTTONDOWN);
  EXPECT_EQ(m[1].message, WM_MOUSEMOVE);
  EXPECT_EQ(PlatHiWord(m[1].lParam), 30) << "the last motion before the release";
  EXPECT_NE(m[1].wParam & MK_LBUTTON, 0u);
  EXPECT_EQ(m[2].message, WM_LBUTTONUP);
  EXPECT_EQ(m[3].message, WM_MOUSEMOVE);
  EXPECT_EQ(PlatLoWord(m[3].lParam), 12);
}

// Closing the display ends its session: nothing of it reaches the next one. A window made in
// the next session (possibly at the freed window's address) gets no double click from a press
// of the old one, and no key, clipboard text or error trap is carried over.
TEST_F(Input, ANewSessionStartsWithoutTheOldOnesState) {
  SendButton(1, true, 30000, 20, 20);
  SendButton(1, false, 30020, 20, 20);
  // Left held on purpose: no release follows in this session.
  SendKey(XK_Shift_L, true);
  ASSERT_TRUE(PumpUntil([&] { return Seen(WM_LBUTTONUP) && Seen(WM_KEYDOWN); }));
  ASSERT_TRUE(platClipboardSetText("old"));
  X11TrapBegin();  // left open, as an interrupted trap would be
  const PlatWnd old = hwnd;
  // Ends the session in the middle of the test by calling the fixture directly. SetUp below opens
  // the next one, which the framework's own TearDown then closes.
  TearDown();
  const X11State& s = X11();
  EXPECT_EQ(s.lastClick.hwnd, nullptr);
  EXPECT_EQ(s.lastDeactivated, nullptr);
  EXPECT_EQ(s.clipWindow, 0u);
  EXPECT_TRUE(s.clipText.empty());
  EXPECT_EQ(s.trapDepth.load(), 0);
  EXPECT_EQ(s.keyState[VK_LSHIFT], 0);
  // TearDown closed this connection but kept the pointer; if SetUp failed early, the final
  // TearDown would close it a second time.
  outside = nullptr;
  SetUp();
  Log().clear();
  // Only 100 ms after the old press and at the same place, so within one session it would count as
  // a double click.
  SendButton(1, true, 30100, 20, 20);
  ASSERT_TRUE(PumpUntil([&] { return Seen(WM_LBUTTONDOWN) || Seen(WM_LBUTTONDBLCLK); }));
  EXPECT_TRUE(Seen(WM_LBUTTONDOWN)) << (hwnd == old ? "same address" : "other address");
  EXPECT_FALSE(Seen(WM_LBUTTONDBLCLK));
  EXPECT_GE(platGetKeyState(VK_LSHIFT), 0);
}

TEST_F(Input, RealPointerMovesAndDoubleClicksThroughTheServer) {
  // The pointer moves in screen coordinates, so the target is the window's corner plus (30, 40),
  // the position the message must then give.
  PlatRect r{};
  ASSERT_TRUE(platGetWindowRect(hwnd, &r));
  const std::string move = "xdotool mousemove " + std::to_string(r.left + 30) + " " + std::to_string(r.top + 40);
  ASSERT_EQ(std::system(move.c_str()), 0);
  ASSERT_TRUE(PumpUntil([&] { return Seen(WM_MOUSEMOVE) && Seen(WM_SETCURSOR); }));
  // The last motion is used because the move may be reported in more than one message.
  const PlatMsg last = Only({WM_MOUSEMOVE}).back();
  EXPECT_EQ(PlatLoWord(last.lParam), 30);
  EXPECT_EQ(PlatHiWord(last.lParam), 40);
  // The 60 ms between the clicks is well inside the double-click time.
  ASSERT_EQ(std::system("xdotool click --repeat 2 --delay 60 1"), 0);
  auto clicks = [&] { return Only({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}); };
  ASSERT_TRUE(PumpUntil([&] { return clicks().size() >= 4; }));
  const auto c = clicks();
  EXPECT_EQ(c[0].message, WM_LBUTTONDOWN);
  EXPECT_EQ(c[1].message, WM_LBUTTONUP);
  EXPECT_EQ(c[2].message, WM_LBUTTONDBLCLK);
  EXPECT_EQ(c[3].message, WM_LBUTTONUP);
  EXPECT_EQ(PlatLoWord(c[2].lParam), 30);
}

TEST_F(Input, WheelButtonsGiveSignedDeltasInScreenCoordinates) {
  // X reports the wheel as buttons 4 and 5. The press makes the message and the release none, so
  // four events give exactly two.
  SendButton(4, true, 20000, 10, 20);
  SendButton(4, false, 20001, 10, 20);
  SendButton(5, true, 20002, 10, 20);
  SendButton(5, false, 20003, 10, 20);
  ASSERT_TRUE(PumpUntil([&] { return Only({WM_MOUSEWHEEL}).size() >= 2; }));
  const auto wheel = Only({WM_MOUSEWHEEL});
  ASSERT_EQ(wheel.size(), 2u);
  // The delta is the signed high word of wParam: positive for button 4, negative for button 5.
  EXPECT_EQ(PlatHiWord(static_cast<intptr_t>(wheel[0].wParam)), kWheelDelta);
  EXPECT_EQ(PlatHiWord(static_cast<intptr_t>(wheel[1].wParam)), -kWheelDelta);
  // 10 + 40 = 50 and 20 + 40 = 60: unlike the button and motion messages, the wheel gives screen
  // coordinates.
  EXPECT_EQ(PlatLoWord(wheel[0].lParam), 50);  // screen x
  EXPECT_EQ(PlatHiWord(wheel[0].lParam), 60);
  EXPECT_TRUE(Only({WM_LBUTTONDOWN, WM_LBUTTONUP}).empty());
}

}  // namespace
