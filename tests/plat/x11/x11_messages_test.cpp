// The message loop: cross-thread sends and posts, timers, closing, and a sender that must not
// hang when the GUI thread destroys the window it waits on.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <errno.h>

#include "plat/plat_sys.h"
#include "tests/plat/log_capture.h"
#include "x11_fixture.h"

namespace {

using x11test::AskAnswer;
using x11test::kAsk;
using x11test::Log;
using x11test::PumpUntil;

// Worker threads send and post to the window while the test's own thread, which created it, pumps
// messages as the GUI thread. A send blocks its thread until the GUI thread answers or the window
// goes away, so a test must pump or destroy the window before it joins a waiting sender, or both
// would wait forever. The other tests check timers, quitting, placement, hit testing and opening
// through return values and the recorded log.
struct Loop : x11test::WindowFixture {};

TEST_F(Loop, SendFromAnotherThreadWaitsForTheGuiThreadAndReturnsItsResult) {
  std::atomic<bool> returned{false};
  std::thread sender([&] {
    const intptr_t r = platSendMessage(hwnd, kAsk, 5, 6);
    returned = true;
    // The expected answer is 5 * 1000 + 6 + 1 = 5007.
    EXPECT_EQ(r, AskAnswer(5, 6));  // the procedure's own answer, nothing a failed send gives
  });
  // Until the GUI thread pumps, the sender stays blocked.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(returned.load());
  ASSERT_TRUE(PumpUntil([&] { return returned.load(); }));
  sender.join();
  const auto asks = Only({kAsk});
  ASSERT_EQ(asks.size(), 1u);
  EXPECT_EQ(asks[0].wParam, 5u);
  EXPECT_EQ(asks[0].lParam, 6);
}

TEST_F(Loop, PostFromAnotherThreadArrivesAndInvalidTargetsAreRefused) {
  // A post does not wait for the GUI thread, so the thread can be joined before any pumping.
  std::thread([&] { EXPECT_TRUE(platPostMessage(hwnd, kAsk, 1, 2)); }).join();
  ASSERT_TRUE(PumpUntil([&] { return Seen(kAsk); }));
  // A readable address that is not null and not a window, so the refusal cannot come from a null
  // check.
  PlatWnd bogus = reinterpret_cast<PlatWnd>(&Log());
  EXPECT_FALSE(platPostMessage(bogus, kAsk, 0, 0));
  // Joined without pumping: the send has to come back with 0 by itself.
  std::thread([&] { EXPECT_EQ(platSendMessage(bogus, kAsk, 0, 0), 0); }).join();
}

TEST_F(Loop, TimersFireUntilKilled) {
  platSetTimer(hwnd, 7, 30);
  auto ticks = [&] {
    size_t n = 0;
    // Counts by id, because the fixture's own timer also logs WM_TIMER.
    for (const PlatMsg& m : Only({WM_TIMER})) n += m.wParam == 7;
    return n;
  };
  ASSERT_TRUE(PumpUntil([&] { return ticks() >= 3; }, 2000));
  EXPECT_TRUE(platKillTimer(hwnd, 7));
  const size_t after = ticks();
  // The condition is never true, so this pumps for the full 150 ms, five periods of the killed
  // timer.
  PumpUntil([] { return false; }, 150);
  EXPECT_EQ(ticks(), after);
  EXPECT_FALSE(platKillTimer(hwnd, 7));
}

TEST_F(Loop, QuitEndsGetMessage) {
  platPostQuitMessage(3);
  PlatMsg m{};
  while (platGetMessage(&m)) platDispatchMessage(&m);
  // The loop ends on the quit message but still fills it in, with the exit code in wParam.
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 3u);
}

TEST_F(Loop, DestroyingTheWindowReleasesSendersWaitingOnIt) {
  constexpr int kSenders = 4;
  std::atomic<int> started{0};
  std::vector<std::future<intptr_t>> results;
  for (int k = 0; k < kSenders; ++k)
    results.push_back(std::async(std::launch::async, [&] {
      ++started;
      return platSendMessage(hwnd, kAsk, 1, 2);
    }));
  while (started.load() < kSenders) std::this_thread::yield();
  // The counter rises just before the send, so this pause gives the threads time to get into it
  // and block.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // The GUI thread closes its window without serving the queued sends.
  platDestroyWindow(hwnd);
  for (auto& r : results) {
    // Waiting with a limit first turns a stuck sender into a failed check, where get alone would
    // block.
    ASSERT_EQ(r.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    // A served request would have given 1 * 1000 + 2 + 1 = 1003.
    EXPECT_EQ(r.get(), 0);  // not served: no answer of the procedure
  }
  EXPECT_FALSE(platIsWindow(hwnd));
}

TEST_F(Loop, ASenderLoopingWhileTheGuiClosesNeverHangs) {
  std::atomic<bool> stop{false};
  std::atomic<int> sent{0};
  std::thread sender([&] {
    while (!stop.load()) {
      platSendMessage(hwnd, kAsk, 0, 0);
      ++sent;
    }
  });
  // More than 20 completed sends show the sender is in full swing when the close is posted.
  ASSERT_TRUE(PumpUntil([&] { return sent.load() > 20; }));
  PlatMsg m;
  platPostMessage(hwnd, WM_CLOSE, 0, 0);
  while (platIsWindow(hwnd) && platGetMessage(&m)) platDispatchMessage(&m);
  EXPECT_FALSE(platIsWindow(hwnd));
  // Set after the window is gone, so the sender may also have sent to a destroyed window by then.
  stop = true;
  // A thread cannot be joined with a time limit, so a helper joins it and its future is waited on.
  auto joined = std::async(std::launch::async, [&] { sender.join(); });
  EXPECT_EQ(joined.wait_for(std::chrono::seconds(2)), std::future_status::ready);
}

TEST_F(Loop, PlacementAndVisibility) {
  EXPECT_TRUE(platIsWindowVisible(hwnd));
  ASSERT_TRUE(platSetWindowPos(hwnd, 100, 120, 300, 200, SWP_NOZORDER));
  PlatRect client{}, outer{};
  platGetClientRect(hwnd, &client);
  platGetWindowRect(hwnd, &outer);
  EXPECT_EQ(client.right, 300);
  EXPECT_EQ(client.bottom, 200);
  EXPECT_EQ(outer.left, 100);
  EXPECT_TRUE(Seen(WM_SIZE));
  // The result is the visibility before the call, hence true while hiding.
  EXPECT_TRUE(platShowWindow(hwnd, SW_HIDE));
  EXPECT_FALSE(platIsWindowVisible(hwnd));
  const auto shows = Only({WM_SHOWWINDOW});
  // One message comes from the fixture's show and one from the hide, whose wParam is 0.
  ASSERT_GE(shows.size(), 2u);
  EXPECT_EQ(shows.back().wParam, 0u);
  // The result tells whether the window was disabled before, so the first disabling gives false.
  EXPECT_FALSE(platEnableWindow(hwnd, false));
  EXPECT_FALSE(platIsWindowEnabled(hwnd));
  EXPECT_NE(platGetStyle(hwnd) & WS_DISABLED, 0u);
}

TEST_F(Loop, WindowUnderAScreenPoint) {
  PlatRect r{};
  ASSERT_TRUE(platGetWindowRect(hwnd, &r));
  // Asked repeatedly while pumping, so a window the server has not yet placed on screen gets time
  // to appear.
  ASSERT_TRUE(PumpUntil([&] { return platWindowFromPoint(r.left + 5, r.top + 5) == hwnd; }));
  EXPECT_EQ(platWindowFromPoint(r.right + 300, r.bottom + 300), nullptr);
  int x = r.left + 5, y = r.top + 7;
  ASSERT_TRUE(platScreenToClient(hwnd, &x, &y));
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 7);
}

// Without its wake-up descriptor the loop would lose every cross-thread wake-up: it does not
// open, and says why.
TEST(LoopOpen, FailsWithoutItsWakeUpDescriptor) {
  LogCapture log;
  // Stands in for the system call and fails as it does when the process has no descriptors left.
  platSys.eventfd = [](unsigned, int) {
    errno = EMFILE;
    return -1;
  };
  EXPECT_FALSE(platOpen());
  PlatSysRestore();
  EXPECT_FALSE(platIsOpen());
  EXPECT_NE(log.Text().find("Can`t create the wake-up event of the message loop: "), std::string::npos) << log.Text();
  // With the real call restored, opening works again, so the failed attempt left nothing in the
  // way.
  ASSERT_TRUE(platOpen());
  platClose();
}

TEST_F(Loop, StandardCursorsLoad) {
  for (int idc : {IDC_ARROW, IDC_IBEAM, IDC_CROSS, IDC_UPARROW}) EXPECT_NE(platLoadCursor(idc), 0u);
  EXPECT_EQ(platLoadCursor(12345), 0u);
}

}  // namespace
