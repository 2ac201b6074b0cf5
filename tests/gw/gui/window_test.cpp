// Toolkit windows under a real X server: start-up, the window tree, showing, closing,
// freeing, placement, style and background, the message loop in both modes.
#include "window_fixture.h"

#include <GL/gl.h>

#include "gw/toolkit.h"
#include "gw/value_text.h"

namespace {

using gwtest::PumpUntil;
using Toolkit = gwtest::Toolkit;

// SetUp has already started the toolkit, so this gwInit is a second start and has to hand back the
// same table instead of building another.
TEST_F(Toolkit, InitIsIdempotentAndFillsTheFiveSlots) {
  EXPECT_EQ(gwInit(), api);
  EXPECT_EQ(api->windowCreate, &gwWindowCreate);
  EXPECT_EQ(api->windowShow, &gwWindowShow);
  EXPECT_EQ(api->run, &gwRun);
  EXPECT_EQ(api->windowClose, &gwWindowClose);
  EXPECT_EQ(api->shutdown, &gwShutdown);
  for (void* slot : api->reserved) EXPECT_EQ(slot, nullptr);
}

TEST_F(Toolkit, WindowTreeLinksOwnedAndChildWindows) {
  // Only d has the child style. It hangs from a->nextOwned with a as its owner, while a, b and c
  // form the top-level chain in the order they were opened and are tied to a only through
  // topOwner.
  gwWindow* a = Open();
  gwWindow* b = Open(0, a);
  gwWindow* c = Open(0, b);
  gwWindow* d = Open(GW_STYLE_CHILD, a);
  ASSERT_TRUE(a && b && c && d);
  EXPECT_EQ(gwFirstWindow(), a);
  EXPECT_EQ(a->nextTopLevel, b);
  EXPECT_EQ(b->nextTopLevel, c);
  EXPECT_EQ(c->nextTopLevel, nullptr);
  EXPECT_EQ(b->topOwner, a);
  EXPECT_EQ(c->topOwner, a);  // an owner with a top owner is replaced by it
  EXPECT_EQ(a->nextOwned, d);
  EXPECT_EQ(d->owner, a);
  EXPECT_EQ(b->owner, nullptr);
  for (gwWindow* w : {a, b, c, d}) {
    EXPECT_EQ(gwWindowValid(w), w);
    EXPECT_EQ(w->tag, kGwWindowTag);
    ASSERT_NE(w->hwnd, nullptr);
    EXPECT_EQ(gwWindowFind(w->hwnd), w);
  }
  alignas(gwWindow) unsigned char notAWindow[sizeof(gwWindow)] = {};  // an owner that is no window
  EXPECT_EQ(gwWindowCreate(0, 0, 10, 10, reinterpret_cast<gwWindow*>(notAWindow), nullptr, 0), nullptr);
  // b and c were opened under a but are top-level, so they outlive it. The chain head moves on to
  // b, and b->topOwner has to be cleared or it would point at freed memory.
  gwWindowFree(a);  // takes its child window with it
  EXPECT_EQ(gwWindowValid(a), nullptr);
  EXPECT_EQ(gwWindowValid(d), nullptr);
  EXPECT_EQ(gwFirstWindow(), b);
  EXPECT_EQ(b->topOwner, nullptr);
  EXPECT_EQ(gwWindowValid(c), c);
}

TEST_F(Toolkit, StyleMappingSetsCloseKeyAndSizeableState) {
  // Style 0 gives a popup that Escape closes and that counts as sizeable. Asking for a frame and
  // system menu turns both defaults off, leaving closeKey at 0.
  gwWindow* plain = Open();
  gwWindow* captioned = Open(GW_STYLE_DIALOG_FRAME | GW_STYLE_SYSMENU);
  ASSERT_TRUE(plain && captioned);
  EXPECT_EQ(plain->closeKey, kGwKeyEscape);
  EXPECT_NE(plain->style & GW_STYLE_SIZEABLE_RESTORED, 0u);
  EXPECT_NE(plain->state & GW_STATE_SIZEABLE_RESTORED, 0u);
  EXPECT_EQ(captioned->closeKey, 0u);
  EXPECT_EQ(captioned->style & GW_STYLE_SIZEABLE_RESTORED, 0u);
  EXPECT_NE(platGetStyle(captioned->hwnd) & WS_DLGFRAME, 0u);
  EXPECT_NE(platGetStyle(plain->hwnd) & WS_POPUP, 0u);
  // The close key follows a later style change too; it is not settled once at creation.
  gwWindowSetStyle(captioned, GW_STYLE_ESCAPE_CLOSES);
  EXPECT_EQ(captioned->closeKey, kGwKeyEscape);
}

TEST_F(Toolkit, WindowBeyondTheScreenEdgeIsMovedBack) {
  // The request lies wholly outside the screen. The window is shifted until its right and bottom
  // edges touch the screen's: with a 1024 x 768 screen and an outer size of 160 x 100, a request
  // for 1074, 778 would end at 864, 668.
  gwWindow* w = Open(0, nullptr, gwScreenWidth() + 50, gwScreenHeight() + 10);
  ASSERT_TRUE(w && w->hwnd);
  EXPECT_EQ(w->x + w->outerWidth, gwScreenWidth());
  EXPECT_EQ(w->y + w->outerHeight, gwScreenHeight());
}

TEST_F(Toolkit, ShowHideAndResize) {
  gwWindow* w = Open();
  int resized = 0;
  // The callback is a lambda without captures, so it reaches the local count through a static
  // pointer, which is set anew on each run because the local's address may differ.
  static int* counter;
  counter = &resized;
  w->onResize = [](gwWindow*) { ++*counter; };
  ASSERT_EQ(gwWindowShow(w, "Shown", GW_STYLE_SHOWN), 1);
  EXPECT_TRUE(platIsWindowVisible(w->hwnd));
  EXPECT_EQ(w->state & GW_STATE_HIDDEN, 0u);
  // Zero for both sizes is accepted and a negative size is refused. The count read below must be 1
  // in total, so neither of these calls may add to it.
  EXPECT_EQ(gwWindowResize(w, 0, 0, nullptr), 1);
  EXPECT_EQ(gwWindowResize(w, -1, 10, nullptr), 0);
  ASSERT_EQ(gwWindowResize(w, 300, 200, nullptr), 1);
  EXPECT_EQ(w->clientWidth, 300);
  EXPECT_EQ(w->clientHeight, 200);
  EXPECT_EQ(resized, 1);
  GLint viewport[4];
  // glGetIntegerv reads the context that is current, so the window's own context has to be
  // selected before its viewport can be compared with the new client size.
  ASSERT_TRUE(gwGLMakeCurrent(w));
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 300);
  EXPECT_EQ(viewport[3], 200);
  // The size is unchanged here, so this call checks that a position alone still moves the window.
  const int pos[2] = {5, 7};
  ASSERT_EQ(gwWindowResize(w, 300, 200, pos), 1);
  EXPECT_EQ(w->x, 5);
  // A zero-size client keeps 1 x 1.
  platSetWindowPos(w->hwnd, 0, 0, 0, 0, SWP_NOMOVE);
  EXPECT_EQ(w->clientWidth, 1);
  EXPECT_EQ(w->clientHeight, 1);
  // Hiding has to keep three records in step: the platform's visibility, the hidden bit in state
  // and the shown bit in style.
  gwWindowShowHide(w, 0);
  EXPECT_FALSE(platIsWindowVisible(w->hwnd));
  EXPECT_NE(w->state & GW_STATE_HIDDEN, 0u);
  EXPECT_EQ(w->style & GW_STYLE_SHOWN, 0u);
}

TEST_F(Toolkit, FitToContentKeepsMinimumSizes) {
  static int32_t extentW, extentH;
  // The replaced layout call stays in gwWindowSys until TearDown runs gwWindowSysRestore, so each
  // test that needs its own extent has to install it again.
  gwWindowSys.layoutExtent = [](gwWindow*, int, int32_t* w, int32_t* h) {
    *w = extentW;
    *h = extentH;
    return 1;
  };
  gwWindow* w = Open();
  // The minimum is not a plain clamp. A width of 93 + 3 = 96 is raised to 100, yet 94 + 3 = 97 is
  // kept; likewise a height of 3 + 3 = 6 becomes 10 while 4 + 3 = 7 stays.
  struct Case {
    int32_t w, h, clientW, clientH;
  } const cases[] = {{200, 150, 203, 153}, {93, 3, 100, 10}, {94, 4, 97, 7}};  // limits after the 3-pixel margin
  for (const Case& c : cases) {
    extentW = c.w;
    extentH = c.h;
    gwWindowFitContent(w, 0);
    EXPECT_EQ(w->clientWidth, c.clientW) << c.w;
    EXPECT_EQ(w->clientHeight, c.clientH) << c.h;
  }
}

TEST_F(Toolkit, ShowingFitsOwnedTopLevelWindowsButNotChildWindows) {
  gwWindowSys.layoutExtent = [](gwWindow*, int, int32_t* w, int32_t* h) {
    *w = 150;
    *h = 60;
    return 1;
  };
  // Both windows ask for GW_STYLE_FIT and get the same extent. The top-level one becomes 150 + 3
  // by 60 + 3, and the child keeps the 160 x 100 that Open gave it.
  gwWindow* main = Open();
  gwWindow* owned = Open(GW_STYLE_FIT, main);
  gwWindow* child = Open(GW_STYLE_FIT | GW_STYLE_CHILD, main);
  ASSERT_TRUE(main && owned && child);
  ASSERT_EQ(owned->topOwner, main);
  for (gwWindow* w : {owned, child}) ASSERT_EQ(gwWindowShow(w, "fit", GW_STYLE_SHOWN), 1);
  EXPECT_EQ(owned->clientWidth, 153);
  EXPECT_EQ(owned->clientHeight, 63);
  EXPECT_EQ(child->clientWidth, 160);
  EXPECT_EQ(child->clientHeight, 100);
}

TEST_F(Toolkit, PlatformStyleWordMapsOnlyThroughTheTable) {
  // WS_SYSMENU, WS_HSCROLL, WS_VSCROLL and WS_DLGFRAME share their values with toolkit bits
  // (exclusive, main window, Escape closes, shown) and must not be read as those.
  gwWindow* w = Open(uint32_t(GW_STYLE_PLATFORM) | WS_DLGFRAME | WS_VSCROLL | WS_HSCROLL | WS_SYSMENU | WS_THICKFRAME);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->style & (GW_STYLE_MAIN_MASK | GW_STYLE_ESCAPE_CLOSES | GW_STYLE_SHOWN), 0u);
  // These are the toolkit bits for the five platform bits passed in. All of them must arrive, so
  // the test covers a lost bit as well as a misread one.
  const uint32_t mapped =
      GW_STYLE_SYSMENU | GW_STYLE_HSCROLL | GW_STYLE_VSCROLL | GW_STYLE_DIALOG_FRAME | GW_STYLE_SIZING_FRAME;
  EXPECT_EQ(w->style & mapped, mapped);
  // A close key here would mean WS_VSCROLL had been taken for the Escape bit; a visible window
  // below would mean the same of WS_DLGFRAME and the shown bit.
  EXPECT_EQ(w->closeKey, 0u);
  EXPECT_FALSE(platIsWindowVisible(w->hwnd));
  // The exclusive bit was not used up by that window: a real request still gets it.
  gwWindow* exclusive = Open(GW_STYLE_EXCLUSIVE);
  ASSERT_NE(exclusive, nullptr);
  EXPECT_NE(exclusive->style & GW_STYLE_EXCLUSIVE, 0u);
}

// The evaluator's token buffer goes with the toolkit (a buffer kept would be a leak that the
// sanitizer run reports), and a new start evaluates again.
TEST_F(Toolkit, ShutdownReleasesTheEvaluatorState) {
  // The second round runs on a toolkit that has been shut down and started again. Each round ends
  // with a fresh start, so TearDown finds a running toolkit to shut down.
  for (int start = 0; start < 2; ++start) {
    // The 1 is the call's answer, not the value of the expression, which would be 14.
    ASSERT_EQ(calc(&gwTk.calc, "2*(3+4)"), 1);
    EXPECT_NE(gwTk.calc.tokenText, nullptr);
    gwShutdown();
    EXPECT_EQ(gwTk.calc.tokenText, nullptr);
    api = gwInit();
    ASSERT_NE(api, nullptr);
  }
}

TEST_F(Toolkit, DoubleClickOnNothingTogglesMaximisedForItsStyle) {
  gwWindow* plain = Open();
  gwWindow* toggling = Open(GW_STYLE_DBLCLICK_MAXIMISE);
  for (gwWindow* w : {plain, toggling}) gwWindowShow(w, "dbl", GW_STYLE_SHOWN);
  // A sent message is handled before the call returns, so the window state can be checked at once
  // without pumping.
  platSendMessage(plain->hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
  platSendMessage(toggling->hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
  EXPECT_FALSE(platIsZoomed(plain->hwnd));
  EXPECT_TRUE(platIsZoomed(toggling->hwnd));
  EXPECT_EQ(gwTk.buttonState, 2);
  // The same double click on a maximised window restores it, which makes this a toggle and not a
  // one-way command.
  platSendMessage(toggling->hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
  EXPECT_FALSE(platIsZoomed(toggling->hwnd));
}

TEST_F(Toolkit, CloseIsAskedRefusedHiddenOrAccepted) {
  gwWindow* keep = Open();
  gwWindow* other = Open();
  ASSERT_TRUE(keep && other);
  gwWindowShowHide(keep, 1);
  // The answers are 0 to refuse, 1 to accept, and 2 to hide the window and then refuse. They are
  // static because the callback has no captures.
  static int answer;
  static int destroyed;
  destroyed = 0;
  keep->onClose = [](gwWindow* w, void*) {
    if (answer == 2) gwWindowShowHide(w, 0);
    return answer == 1 ? 1 : 0;
  };
  // The destroy callback is given userData, so reading 42 through it proves both that it ran and
  // that it received the right pointer.
  keep->onDestroy = [](gwWindow*, void* data) { destroyed = *static_cast<int*>(data); };
  int token = 42;
  keep->userData = &token;

  answer = 0;  // refuse: everything stays as it was
  platSendMessage(keep->hwnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(gwWindowValid(keep), keep);
  EXPECT_TRUE(platIsWindowVisible(keep->hwnd));
  // A refused close must not leave the closing mark set, since the window goes on living.
  EXPECT_EQ(keep->state & GW_STATE_CLOSING, 0u);

  answer = 2;  // hide itself and refuse: kept for the next opening
  platSendMessage(keep->hwnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(gwWindowValid(keep), keep);
  EXPECT_FALSE(platIsWindowVisible(keep->hwnd));

  answer = 1;  // accepted: destroyed and freed
  platSendMessage(keep->hwnd, WM_CLOSE, 0, 0);
  // From here keep is a stale pointer. It is only passed to gwWindowValid and must not be
  // dereferenced.
  EXPECT_EQ(gwWindowValid(keep), nullptr);
  EXPECT_EQ(destroyed, 42);
  EXPECT_EQ(gwWindowValid(other), other);
}

TEST_F(Toolkit, FreeInsideACallbackIsDeferred) {
  gwWindow* w = Open();
  // The bit is set by hand to imitate a call made from inside one of the window's callbacks.
  w->state |= GW_STATE_IN_CALLBACK;
  gwWindowFree(w);
  // The first free only marks the window as closing. It is still allocated, which is why its state
  // may be touched below; the second free, with the callback bit gone, releases it.
  EXPECT_EQ(gwWindowValid(w), w);
  EXPECT_NE(w->state & GW_STATE_CLOSING, 0u);
  w->state &= ~GW_STATE_IN_CALLBACK;
  gwWindowFree(w);
  EXPECT_EQ(gwWindowValid(w), nullptr);
}

TEST_F(Toolkit, BackgroundColourWords) {
  gwWindow* w = Open();
  static int painted;
  painted = 0;
  auto painter = [](gwWindow*) { ++painted; };
  // The order of these calls matters, because the relative words work on the colour left by the
  // call before. This one sets the default as the starting point.
  EXPECT_EQ(gwWindowSetBackground(w, painter, 0x70000000), kGwDefaultBackground);
  // Adding 01, 02 and 03 gives 49, 4A and 4B, so each colour byte started at 48 (hex). The next
  // call takes 01 from each of these results and gets 48, 49 and 4A.
  EXPECT_EQ(gwWindowSetBackground(w, painter, 0x0F010203), 0x04494A4Bu);  // relative: added (red in the low byte)
  EXPECT_EQ(gwWindowSetBackground(w, painter, 0x0E010101), 0x0448494Au);  // relative: subtracted
  EXPECT_EQ(gwWindowSetBackground(nullptr, painter, 0x04102030), 0x04102030u);
  ASSERT_TRUE(gwGLMakeCurrent(w));
  gwWindowDraw(w);
  // A count of 1 also shows that setting the background does not itself run the painter; drawing
  // does.
  EXPECT_EQ(painted, 1);
}

TEST_F(Toolkit, RunEndsWhenTheMainWindowClosesInBothModes) {
  // The toolkit is not restarted between the modes, so the first run has to leave it fit for
  // opening windows and looping again.
  for (int mode : {0, 1}) {
    gwWindow* main = Open(GW_STYLE_MAIN);
    gwWindow* second = Open();
    ASSERT_TRUE(main && second);
    gwWindowShow(main, "Main", GW_STYLE_SHOWN);
    // The close is posted, not sent, so it waits in the queue until the loop reads it. A sent one
    // would be handled before run starts.
    platPostMessage(main->hwnd, WM_CLOSE, 0, 0);
    api->run(mode);
    EXPECT_EQ(gwWindowValid(main), nullptr) << mode;
    EXPECT_EQ(gwWindowValid(second), nullptr) << mode;  // freed when the loop ends
    EXPECT_EQ(gwFirstWindow(), nullptr);
  }
}

TEST_F(Toolkit, CloseAllClosesEveryWindowWithoutAsking) {
  gwWindow* a = Open();
  gwWindow* b = Open(GW_STYLE_CHILD, a);
  // This callback would refuse a close. The window must go all the same, because passing null to
  // gwWindowClose closes every window without consulting it.
  a->onClose = [](gwWindow*, void*) { return 0; };
  ASSERT_EQ(gwWindowClose(nullptr), 1);
  api->run(0);
  EXPECT_EQ(gwWindowValid(a), nullptr);
  EXPECT_EQ(gwWindowValid(b), nullptr);
}

}  // namespace
