// Pointer and keyboard input on a real toolkit window with injected messages: picking,
// pressing with each flag combination, toggles, moving the window from an empty spot, hot keys,
// auto-repeat driven by timer ticks, wheel, slider thumbs, and callbacks that free their
// window.
#include <malloc.h>

#include <algorithm>
#include <set>
#include <vector>

#include "input_fixture.h"
#include "gw/redraw.h"

namespace {

using gwtest::FakeInput;
using Input = gwtest::InputWindow;

// Each test adds widgets to the fixture's window, shows it, then injects messages or calls the
// input functions directly, and checks widget fields, toolkit state and these counters. The
// counters are globals because the toolkit takes its callbacks as plain functions that capture
// nothing. Widgets are added before Show and their centres read after it. Toolkit time moves only
// through Tick, as Show replaces the timer hook.
int gActions, gReleases;
gwWgt* gLast;
// Keeps the widget as well as the count, so a test with several widgets can tell which one acted.
void CountAction(gwWgt* w, void*) {
  ++gActions;
  gLast = w;
}

// The globals outlive a test, so they are zeroed for each one; otherwise counts would carry over
// from the test before.
struct Counted : Input {
  void SetUp() override {
    Input::SetUp();
    gActions = gReleases = 0;
    gLast = nullptr;
  }
};

TEST_F(Counted, OverlappingWidgetsHitTheLaterRowFirst) {
  gwWgtDesc d = Desc(37, "under");
  d.flags = GW_ANCHOR_LEFT | GW_ANCHOR_TOP;
  d.width = 40;
  gwWgt* under = Add(d, nullptr, GW_FLAG_OUTSIDE_LAYOUT);
  d.text = "over";
  gwWgt* over = Add(d, nullptr, GW_FLAG_OUTSIDE_LAYOUT);
  gwWgtDesc l = Desc(3, "label");
  gwWgt* label = Add(l);
  Show();
  // With a width of 40, under spans x 10 to 50 and over spans 20 to 60, so x 25 falls in both.
  gwWgtMove(under, 10, 10);
  gwWgtMove(over, 20, 12);
  const int x = 25, y = 16;  // inside both
  uint32_t serials[8];
  // The pick functions are called directly here and not from a message, so the test makes the
  // window's GL context current itself.
  ASSERT_TRUE(gwGLMakeCurrent(w));
  const int n = gwPickHits(w, x, y, serials, 8);
  // Compared as a set: gwPickHits has to report both widgets, in whatever order. Which one is in
  // front is checked by gwPick below.
  EXPECT_EQ(std::set<uint32_t>(serials, serials + n),
            (std::set<uint32_t>{static_cast<uint32_t>(under->serial), static_cast<uint32_t>(over->serial)}));
  EXPECT_EQ(gwPick(w, x, y), over) << "the row later in the list is drawn, and hit, first";
  // x 12 is within under's columns but left of over, so nothing is hit only because under ends
  // above y 30.
  EXPECT_EQ(gwPick(w, 12, 30), nullptr);
  EXPECT_EQ(gwPick(w, Cx(label), Cy(label)), nullptr) << "a label without callback is not picked";
  under->notPickable = 1;
  EXPECT_EQ(gwPickHits(w, x, y, serials, 8), 1);
  // under was already made not pickable, so once over is disabled no widget is left to take the
  // hit.
  over->enabled = 0;
  EXPECT_EQ(gwPick(w, x, y), nullptr);
}

// Picks between whole-window redraws, as clicks and the hover poll make them, leave the heap
// as it was: the pick pass's vertices must not stay with the GL library.
TEST_F(Counted, PicksBetweenRedrawsKeepTheHeapFlat) {
  for (int i = 0; i < 24; ++i) Add(Desc(37, "a button with a caption"), nullptr, 0);
  Show();
  ASSERT_TRUE(gwGLMakeCurrent(w));
  uint32_t serials[8];
  auto cycles = [&](int n) {
    for (int i = 0; i < n; ++i) {
      // The point wanders over x 20 to 219 and y 20 to 119, so the picks fall on different buttons
      // and on gaps.
      gwPickHits(w, 20 + i % 200, 20 + i % 100, serials, 8);
      gwWindowDrawNow(w);
    }
  };
  cycles(50);  // the renderer's buffers and caches have their working size by then
  const size_t before = mallinfo2().uordblks;
  cycles(400);
  // Both readings are made signed before subtracting, so a heap that shrank gives a small negative
  // number and not a huge unsigned one.
  const long grown = static_cast<long>(mallinfo2().uordblks) - static_cast<long>(before);
  // The renderer may still take one more of its half-megabyte buffers once; the fault kept one
  // for every few picks (14 MB over these 400).
  EXPECT_LT(grown, 2 * 1024 * 1024) << "heap grew by " << grown << " bytes over 400 picks and redraws";
}

TEST_F(Counted, PressOnNothingInASizeableWindowMovesIt) {
  gwWgt* label = Add(Desc(3, "Port:"));
  Show();
  ASSERT_TRUE(w->state & GW_STATE_SIZEABLE_RESTORED);
  Down(Cx(label), Cy(label));
  // The fixture's sendMessage hook records this message and returns 0 without passing it on, so no
  // real window move starts during the test.
  EXPECT_EQ(FakeInput::sent, std::vector<uint32_t>{WM_NCLBUTTONDOWN});
  EXPECT_EQ(gwTk.buttonState, 0);
  // Without the sizeable state the press goes to the default procedure.
  w->state &= ~GW_STATE_SIZEABLE_RESTORED;
  // The first press left its message in the list; without the clear, the empty check below would
  // fail. A non-zero result from gwPointerDown means the default procedure gets the press.
  FakeInput::sent.clear();
  EXPECT_NE(gwPointerDown(w->hwnd, PlatMakeLParam(Cx(label), Cy(label))), 0);
  EXPECT_TRUE(FakeInput::sent.empty());
}

TEST_F(Counted, ToggleAndReleaseOutside) {
  gwWgtDesc d = Desc(44, "Loop");
  d.onAction = CountAction;
  gwWgt* sw = Add(d);
  Show();
  Click(sw);
  EXPECT_EQ(sw->pressed, 1);
  Click(sw);
  EXPECT_EQ(sw->pressed, 0) << "a second press releases a switch";
  EXPECT_EQ(gActions, 2);
  Down(Cx(sw), Cy(sw));
  // The window is 320 by 200, so this point near its bottom right corner is far from a switch
  // placed at the top left.
  Up(300, 190);  // released outside the switch
  EXPECT_EQ(sw->pressed, 1) << "the release outside keeps the toggle";
  EXPECT_EQ(sw->hot, 0);
}

// One row of the press table. The flags are changed for the row only, and actionsAfterUp counts
// from the press on: "both" acts once on the press and once on the release, so it reads 1, then 2.
struct PressCase {
  const char* what;
  uint32_t setFlags, clearFlags;
  bool releaseOver;
  int actionsAfterDown, actionsAfterUp;
  int pressedAfterUp;
};

TEST_F(Counted, PressTypes) {
  const PressCase cases[] = {
      {"action on press", 0, 0, true, 1, 1, 0},
      {"action on release", GW_FLAG_ACTION_ON_RELEASE, GW_FLAG_ACTION_ON_PRESS, true, 0, 1, 0},
      {"released elsewhere", GW_FLAG_ACTION_ON_RELEASE, GW_FLAG_ACTION_ON_PRESS, false, 0, 0, 0},
      {"both", GW_FLAG_ACTION_ON_RELEASE, 0, true, 1, 2, 0},
      {"sticky", GW_FLAG_STICKY, 0, true, 1, 1, 1},
  };
  gwWgtDesc d = Desc(37, "Button");
  d.onAction = CountAction;
  gwWgt* b = Add(d);
  Show();
  // Taken once before the loop, so each row starts from the widget's own flags and not from what
  // the row before left.
  const uint32_t base = b->flags;
  for (const PressCase& c : cases) {
    b->flags = (base | c.setFlags) & ~c.clearFlags;
    b->pressed = 0;
    gActions = 0;
    Down(Cx(b), Cy(b));
    EXPECT_EQ(gActions, c.actionsAfterDown) << c.what;
    // Holds for every row: even a button that acts on the press stays pressed until the release.
    EXPECT_EQ(b->pressed, 1) << c.what;
    if (c.releaseOver) Up(Cx(b), Cy(b));
    else Up(310, 190);
    EXPECT_EQ(gActions, c.actionsAfterUp) << c.what;
    EXPECT_EQ(b->pressed, c.pressedAfterUp) << c.what;
  }
}

TEST_F(Counted, AutoRepeatCountsTicks) {
  // The press acts at once, the first five ticks add nothing, and each tick from the sixth on adds
  // one action. So 5 ticks give 1, 6 give 2, and 10 give 1 + 5 = 6.
  struct Case {
    int ticks;  // 100 ms each while held
    int actions;
  } const cases[] = {{4, 1}, {5, 1}, {6, 2}, {10, 6}};
  gwWgtDesc d = Desc(38, "+");
  d.onAction = CountAction;
  gwWgt* arrow = Add(d);
  Show();
  for (const Case& c : cases) {
    gActions = 0;
    Down(Cx(arrow), Cy(arrow));
    EXPECT_EQ(gwRepeatWidget(), arrow);
    Tick(kGwTimerPoll, c.ticks);
    Up(Cx(arrow), Cy(arrow));
    Tick(kGwTimerPoll, 3);  // released: nothing more
    EXPECT_EQ(gActions, c.actions) << c.ticks << " ticks held";
  }
}

TEST_F(Counted, WheelWithoutHandlerGoesToTheDefaultProcedure) {
  gwWgtDesc d = Desc(37, "wheel");
  d.onAction = CountAction;
  gwWgt* b = Add(d);
  Show();
  // gwPointerWheel gets no pointer position, only the window and the wheel word; the click leaves
  // b as the widget last pressed.
  Click(b);
  EXPECT_NE(gwPointerWheel(w->hwnd, static_cast<uintptr_t>(120) << 16), 0);
  // Static, so that the captureless lambda can write to it; the separate assignment resets it
  // should the test run again in the same process.
  static int delta;
  delta = 0;
  b->onWheel = [](gwWgt*, int d, int) { delta = d; };
  // The distance is in the high word. Going through uint16_t turns -120 into 0xFF88 without
  // setting higher bits, and the handler must get it back with its sign.
  EXPECT_EQ(gwPointerWheel(w->hwnd, static_cast<uintptr_t>(static_cast<uint16_t>(-120)) << 16), 0);
  EXPECT_EQ(delta, -120);
}

// ---- Hot keys ------------------------------------------------------------------------------

int gHandlerKeys;
// Counts keys it declines as well, so the tests see that a key was delivered and not only that it
// was taken.
int KeyHandler(gwWgt*, gwKeyEvent* ev, void*) {
  ++gHandlerKeys;
  return ev->code == 0x4004C ? 1 : 0;
}

TEST_F(Counted, HotKeysPressOnReleaseAndHandOver) {
  gwWgtDesc d = Desc(49, "Send   Ctrl+W");
  d.onAction = CountAction;
  gwWgt* send = Add(d);
  send->flags = (send->flags | GW_FLAG_ACTION_ON_RELEASE) & ~GW_FLAG_ACTION_ON_PRESS;
  gwWgt* now = Add(d);  // acts on the press
  gwWgt* handled = Add(Desc(37, "LOG"));
  handled->keyHandler = KeyHandler;
  // The low byte of these codes is the key's letter: 0x57 is W, 0x58 is X and 0x4C is L.
  ASSERT_EQ(gwWgtAddHotKey(send, 0xC0057, GW_HOTKEY_PRESS), 1);
  ASSERT_EQ(gwWgtAddHotKey(now, 0x300058, GW_HOTKEY_PRESS), 1);
  ASSERT_EQ(gwWgtAddHotKey(handled, 0xC004C, GW_HOTKEY_HANDLER), 1);
  Show();
  gHandlerKeys = 0;

  KeyDownOnly('W', {VK_RCONTROL});  // the right Ctrl counts as Ctrl
  EXPECT_EQ(gActions, 0) << "type 2 on a widget acting on release waits";
  EXPECT_EQ(send->pressed, 1);
  // KeyUpOnly clears the held keys only after sending the release, so Ctrl is still down when W
  // comes up.
  KeyUpOnly('W');
  EXPECT_EQ(gActions, 1);
  EXPECT_EQ(gLast, send);
  EXPECT_EQ(send->pressed, 0);

  Key('X', {VK_LMENU});
  EXPECT_EQ(gActions, 2);
  EXPECT_EQ(gLast, now);
  EXPECT_EQ(now->pressed, 0) << "a widget pressed by a hot key does not stay down";

  // A handler entry runs the widget's keyHandler and not its action, so gHandlerKeys is what moves
  // here.
  Key('L', {VK_LCONTROL});
  EXPECT_EQ(gHandlerKeys, 1);
  Key('O', {VK_LCONTROL});  // no entry
  EXPECT_EQ(gHandlerKeys, 1);

  send->enabled = 0;
  Key('W', {VK_LCONTROL});
  EXPECT_EQ(gActions, 2) << "a disabled target takes the key and nothing happens";
}

// A hot key leaves a widget as a click on it does, whichever of the press flags it has: pressed
// only when it toggles, with the same number of actions.
TEST_F(Counted, HotKeyLeavesEachKindOfButtonAsAClickDoes) {
  struct Case {
    const char* what;
    uint32_t flags;  // of GW_FLAG_ACTION_ON_PRESS | GW_FLAG_ACTION_ON_RELEASE | GW_FLAG_STICKY
    bool action;
  } const cases[] = {
      {"on press", GW_FLAG_ACTION_ON_PRESS, true},
      {"on press, no action", GW_FLAG_ACTION_ON_PRESS, false},
      {"on release", GW_FLAG_ACTION_ON_RELEASE, true},
      {"neither", 0, true},
      {"neither, no action", 0, false},
      {"switch", GW_FLAG_ACTION_ON_PRESS | GW_FLAG_STICKY, true},
  };
  // These bits are cleared first, so a button has exactly the flags of its row and none that its
  // kind sets by default.
  constexpr uint32_t kPressFlags = GW_FLAG_ACTION_ON_PRESS | GW_FLAG_ACTION_ON_RELEASE | GW_FLAG_STICKY;
  std::vector<gwWgt*> buttons;
  for (const Case& c : cases) {
    gwWgtDesc d = Desc(37, c.what);
    d.onAction = c.action ? CountAction : nullptr;
    gwWgt* b = Add(d);
    b->flags = (b->flags & ~kPressFlags) | c.flags;
    // Ctrl+A, Ctrl+B, ...
    ASSERT_EQ(gwWgtAddHotKey(b, 0xC0041 + (uint32_t)buttons.size(), GW_HOTKEY_PRESS), 1);
    // The hot key was made from the size before this push, so button i answers to 'A' + i, which
    // the loop below sends.
    buttons.push_back(b);
  }
  Show();
  for (size_t i = 0; i < buttons.size(); ++i) {
    gwWgt* b = buttons[i];
    gActions = 0;
    Click(b);
    const int clickPressed = b->pressed, clickActions = gActions;
    // Without this reset the switch, left at 1 by the click, would be toggled back to 0 by the hot
    // key and would not match.
    b->pressed = 0;
    gActions = 0;
    Key('A' + (uint32_t)i, {VK_LCONTROL});
    EXPECT_EQ(b->pressed, clickPressed) << cases[i].what;
    EXPECT_EQ(gActions, clickActions) << cases[i].what;
    b->pressed = 0;
  }
}

TEST_F(Counted, CloseKeyClosesTheKeyWindow) {
  Add(Desc(37, "x"));
  Show();
  w->closeKey = kGwKeyEscape;
  static int asked;
  asked = 0;
  // The fixture's sendMessage hook passes on WM_CLOSE alone, so a close sent that way still gets
  // here. Key sends a press and a release, and together they may ask only once.
  w->onClose = [](gwWindow*, void*) {
    ++asked;
    return 0;
  };
  Key(VK_ESCAPE);
  EXPECT_EQ(asked, 1);
}

int gKeysBehind, gKeysModal;
TEST_F(Counted, KeysPassADisabledKeyWindowBy) {
  Show();
  gwWindow* modal = gwWindowCreate(60, 60, 160, 100, w, nullptr, 0);
  ASSERT_TRUE(modal && modal->hwnd);
  gKeysBehind = gKeysModal = 0;
  // Both hooks return the new count, which is never zero, so they take every key they see.
  w->onKeyDown = [](gwWindow*, gwKeyEvent*) { return ++gKeysBehind; };
  modal->onKeyDown = [](gwWindow*, gwKeyEvent*) { return ++gKeysModal; };
  // Ctrl+O goes down in the window, which a modal window then disables: the releases never
  // reach the program, and the next keys belong to the modal window.
  FakeInput::Hold({VK_LCONTROL});
  platSendMessage(w->hwnd, WM_KEYDOWN, 'O', 1);
  ASSERT_EQ(gKeysBehind, 1);
  platEnableWindow(w->hwnd, false);
  // Only the keyboard state changes: no key-up message is sent for Ctrl or O, so the toolkit has
  // to manage without them.
  FakeInput::Hold({});
  platSendMessage(modal->hwnd, WM_KEYDOWN, 'X', 1);
  EXPECT_EQ(gKeysModal, 1);
  EXPECT_EQ(gKeysBehind, 1);
  platEnableWindow(w->hwnd, true);
  gwWindowFree(modal);
}

// ---- Callbacks that free their window ------------------------------------------------------

void CloseOwnWindow(gwWgt* w, void*) {
  // Counted before the close, because closing frees the window and w with it.
  ++gActions;
  gwWindowClose(w->window);
}
// A repeating button closes its window on the first repeat.
void CloseOnRepeat(gwWgt* w, void*) {
  // The press itself is action 1, so the close comes with action 2.
  if (++gActions == 2) gwWindowClose(w->window);
}

TEST_F(Counted, ActionFreeingItsWindowStopsEveryStep) {
  struct Case {
    const char* what;
    uint32_t setFlags, clearFlags;
    bool hotKey;
    int actions;
  } const cases[] = {
      {"press", 0, 0, false, 1},
      {"release", GW_FLAG_ACTION_ON_RELEASE, GW_FLAG_ACTION_ON_PRESS, false, 1},
      {"repeat", GW_FLAG_REPEAT, 0, false, 2},
      {"hot key", 0, 0, true, 1},
      {"hot key on release", GW_FLAG_ACTION_ON_RELEASE, GW_FLAG_ACTION_ON_PRESS, true, 1},
  };
  gwWindow* keep = gwWindowCreate(400, 30, 100, 60, nullptr, nullptr, 0);  // the loop goes on
  for (const Case& c : cases) {
    gActions = 0;
    // The first case uses the fixture's window. Each case ends with its window freed, so the later
    // ones create their own.
    if (!gwWindowValid(w)) {
      w = gwWindowCreate(30, 30, 320, 200, nullptr, nullptr, 0);
      gwSelect(w, nullptr);
    }
    gwWgtDesc d = Desc(37, "Close");
    d.onAction = c.setFlags & GW_FLAG_REPEAT ? CloseOnRepeat : CloseOwnWindow;
    gwWgt* b = Add(d);
    b->flags = (b->flags | c.setFlags) & ~c.clearFlags;
    if (c.hotKey) gwWgtAddHotKey(b, 0x1B00, GW_HOTKEY_PRESS);
    Show();
    if (c.setFlags & GW_FLAG_REPEAT) {
      Down(Cx(b), Cy(b));
      // The sixth tick is the first that repeats. Tick reads w->hwnd before each call, so the
      // window must not close before the last one.
      Tick(kGwTimerPoll, 6);
    } else if (c.hotKey) {
      // The handle is copied because the press may free w; the release is sent only if the window
      // still exists.
      PlatWnd h = w->hwnd;
      platSendMessage(h, WM_KEYDOWN, VK_RETURN, 1);
      if (platIsWindow(h)) platSendMessage(h, WM_KEYUP, VK_RETURN, 1 | KEY_WAS_DOWN | KEY_RELEASED);
    } else {
      // Down and Up of the fixture would read w->hwnd again after the press, so the messages are
      // sent by hand. The release also reads b, which is valid only while the window is.
      PlatWnd h = w->hwnd;
      platSendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, PlatMakeLParam(Cx(b), Cy(b)));
      if (platIsWindow(h)) platSendMessage(h, WM_LBUTTONUP, 0, PlatMakeLParam(Cx(b), Cy(b)));
    }
    EXPECT_EQ(gActions, c.actions) << c.what;
    EXPECT_EQ(gwWindowValid(w), nullptr) << c.what;
    EXPECT_EQ(gwWgtValid(b), nullptr) << c.what;
    EXPECT_EQ(gwPressedWidget(), nullptr) << c.what;
    EXPECT_EQ(gwRepeatWidget(), nullptr) << c.what;
    // A window closed during the press never gets the release, so the button would still count as
    // held in the next case.
    gwTk.buttonState = 0;
  }
  EXPECT_NE(gwWindowValid(keep), nullptr);
}

// ---- Sliders -------------------------------------------------------------------------------

int gSliderValue;
void SliderMoved(gwWgt* s, void*) {
  ++gActions;
  gSliderValue = s->value.i32;
}

TEST_F(Counted, ThumbDragSnapsToIntegerValues) {
  gwWgtDesc d = Desc(63);
  d.width = 106;
  gwWgt* track = Add(d);
  track->minValue.i32 = 0;
  track->maxValue.i32 = 4;
  track->value.i32 = 0;
  gwWgtSetAction(track, SliderMoved, nullptr);
  // The track was added with a single call; its thumb is a widget of its own that follows it in
  // the row.
  gwWgt* thumb = track->nextInRow;
  ASSERT_NE(thumb, nullptr);
  thumb->eventMask |= 0x100;  // snap
  Show();
  // The thumb keeps 3 pixels from either end of the track, hence 6 off the travel and 3 added to
  // the start.
  const float travel = track->cellWidth - thumb->cellWidth - 6;
  const float first = track->x + 3;
  ASSERT_GT(travel, 40);
  EXPECT_FLOAT_EQ(thumb->x, first) << "value 0 puts the thumb at the start inset";
  // Snapping goes on in the direction of the drag. With values 0 to 4, 0.30 is 1.2 and moving
  // right from 0 gives 2; 0.55 is 2.2 and gives 3; 0.45 is 1.8 and moving left from 3 gives 1.
  // Targets beyond the ends stop at 4 and 0. The order of the steps therefore matters.
  struct Step {
    float to;   // fraction of the travel the pointer moves the thumb to
    int value;  // after snapping
  } const steps[] = {{0.30f, 2}, {0.55f, 3}, {0.45f, 1}, {1.5f, 4}, {-1.0f, 0}};
  Down(Cx(thumb), Cy(thumb));
  EXPECT_EQ(gwPressedWidget(), thumb) << "the thumb is hit over its track";
  const float grab = static_cast<float>(Cx(thumb)) - thumb->x;  // the thumb keeps it
  for (const Step& s : steps) {
    const int x = static_cast<int>(first + travel * s.to + grab);
    Move(x, Cy(thumb));
    EXPECT_EQ(track->value.i32, s.value) << s.to;
    // The thumb sits at the snapped value, not under the pointer: at 0.30 it stands at half the
    // travel. The pixel of slack covers fractions lost when the pointer position is cut to an
    // integer.
    EXPECT_NEAR(thumb->x, first + travel * s.value / 4, 1) << "the thumb snaps to the value " << s.value;
  }
  Up(Cx(thumb), Cy(thumb));
  EXPECT_EQ(gSliderValue, 0);
  // Pressing the track centres the thumb on the pointer.
  gActions = 0;
  // This puts the pointer where the thumb's centre is at the far end, so the value must be 4, with
  // one action for the press and release together.
  Click(static_cast<int>(first + travel + thumb->cellWidth / 2), Cy(track));
  EXPECT_EQ(track->value.i32, 4);
  EXPECT_EQ(gActions, 1);
}

}  // namespace

namespace {

// ---- Hover, cancel, double click, key handlers ---------------------------------------------

TEST_F(Counted, HoverFollowsThePolledPointer) {
  gwWgtDesc d = Desc(37, "hover");
  d.onAction = CountAction;
  gwWgt* b = Add(d);
  gwWgt* other = Add(d);
  Show();
  // The getCursorPos hook reports screen coordinates, so the widget's centre is converted. No
  // motion message is sent; only the next poll tick can notice the change.
  auto pointAt = [&](const gwWgt* x) {
    int sx = Cx(x), sy = Cy(x);
    platClientToScreen(w->hwnd, &sx, &sy);
    FakeInput::cursorX = sx;
    FakeInput::cursorY = sy;
  };
  pointAt(b);
  Tick(kGwTimerPoll);
  EXPECT_EQ(gwHotWidget(), b);
  EXPECT_EQ(b->hot, 1);
  pointAt(other);
  Tick(kGwTimerPoll);
  EXPECT_EQ(gwHotWidget(), other);
  EXPECT_EQ(b->hot, 0);
  FakeInput::cursorX = FakeInput::cursorY = -1000;  // off every window
  Tick(kGwTimerPoll);
  EXPECT_EQ(gwHotWidget(), nullptr);
  EXPECT_EQ(other->hot, 0);
  // Set while no widget is hot, so the null result below shows that the poll does not start a
  // hover.
  w->style |= GW_STYLE_NO_HOVER;
  pointAt(b);
  Tick(kGwTimerPoll);
  EXPECT_EQ(gwHotWidget(), nullptr) << "a window without hover tracking";
}

TEST_F(Counted, CancelEndsAHeldPressOnly) {
  gwWgtDesc d = Desc(37, "cancel");
  d.onAction = CountAction;
  gwWgt* b = Add(d);
  b->flags = (b->flags | GW_FLAG_ACTION_ON_RELEASE) & ~GW_FLAG_ACTION_ON_PRESS;
  Show();
  Down(Cx(b), Cy(b));
  EXPECT_EQ(gActions, 0);
  platSendMessage(w->hwnd, WM_CANCELMODE, 0, 0);
  EXPECT_EQ(gActions, 1) << "a widget acting on release acts on the cancel";
  EXPECT_EQ(b->pressed, 0);
  Up(Cx(b), Cy(b));
  // Neither the late release nor a second cancel may act, since the first cancel already ended the
  // press.
  platSendMessage(w->hwnd, WM_CANCELMODE, 0, 0);
  EXPECT_EQ(gActions, 1) << "nothing is held any more: the last pressed widget does not act again";
}

TEST_F(Counted, DoubleClickPressesAgain) {
  gwWgtDesc d = Desc(44, "dbl");
  d.onAction = CountAction;
  gwWgt* sw = Add(d);
  Show();
  Down(Cx(sw), Cy(sw));
  Up(Cx(sw), Cy(sw));
  // Takes the place of the second press: the switch goes to 1 on the first and back to 0 here. The
  // result is the widget pressed, or null where there is none.
  EXPECT_EQ(gwPointerDoubleClick(w, PlatMakeLParam(Cx(sw), Cy(sw))), sw);
  Up(Cx(sw), Cy(sw));
  EXPECT_EQ(gActions, 2);
  EXPECT_EQ(sw->pressed, 0) << "the switch toggled twice";
  EXPECT_EQ(gwPointerDoubleClick(w, PlatMakeLParam(310, 190)), nullptr);
}

int gFilterCalls, gHookCalls;
TEST_F(Counted, PressedWidgetKeyFilterWindowHookAndHandler) {
  gwWgtDesc d = Desc(37, "keys");
  d.onAction = CountAction;
  gwWgt* b = Add(d);
  Show();
  gFilterCalls = gHookCalls = gHandlerKeys = 0;
  // A key goes to the pressed widget's filter, then the window hook, then the widget's key
  // handler, and stops at the first that returns non-zero. This filter stops F and lets the others
  // through.
  b->keyFilter = [](gwWgt*, gwKeyEvent* ev, void*) {
    ++gFilterCalls;
    return ev->code == 'F' ? 2 : 0;
  };
  b->keyHandler = KeyHandler;
  w->onKeyDown = [](gwWindow*, gwKeyEvent* ev) {
    ++gHookCalls;
    return ev->code == 'H' ? 1 : 0;
  };
  Click(b);
  Key('F');
  EXPECT_EQ(gFilterCalls, 1);
  EXPECT_EQ(gHookCalls, 0) << "the filter took the key";
  Key('H');
  EXPECT_EQ(gHookCalls, 1);
  EXPECT_EQ(gHandlerKeys, 0) << "the window hook took the key";
  Key('L', {VK_LCONTROL});
  EXPECT_EQ(gHandlerKeys, 1) << "then the pressed widget's key handler";
  // A press on nothing forgets the pressed widget: its handlers get no more keys.
  w->state &= ~GW_STATE_SIZEABLE_RESTORED;
  Down(310, 190);
  Up(310, 190);
  Key('F');
  // The filter saw F, H and Ctrl+L while b was the pressed widget, which makes 3; the last F must
  // not add a fourth.
  EXPECT_EQ(gFilterCalls, 3);
}

}  // namespace
