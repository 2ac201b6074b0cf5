// The window procedure: private messages from worker threads, the two toolkit timers, and a
// sender that must not hang while the GUI thread closes its windows.
#include "window_fixture.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using gwtest::PumpUntil;
using Toolkit = gwtest::Toolkit;

// The hooks are lambdas without captures, so they report through globals. The counters are atomic
// because the tests share them between the GUI thread and a worker.
std::atomic<int> gRefreshCalls{0};
// No atomic is needed here: the hook writes it while the worker is blocked in its send, and the
// test reads it after joining that worker.
std::thread::id gHookThread;
std::atomic<int> gNotifyW{0}, gNotifyL{0};

TEST_F(Toolkit, RefreshWithoutHookDoesNothingAndAnswersZero) {
  gwWindow* w = Open();
  ASSERT_TRUE(w && w->hwnd);
  EXPECT_EQ(gwSetRefreshHook(nullptr), nullptr);
  EXPECT_EQ(platSendMessage(w->hwnd, GW_MSG_REFRESH, 0, 0), 0);
  // The expected answer is 0, so -1 can mark that no answer has come yet.
  std::atomic<intptr_t> fromWorker{-1};
  std::thread worker([&] { fromWorker = platSendMessage(w->hwnd, GW_MSG_REFRESH, 0, 0); });
  // The worker's send is answered only while this thread handles messages. Joining without pumping
  // first would leave the two threads waiting for each other.
  PumpUntil([&] { return fromWorker.load() != -1; });
  worker.join();
  EXPECT_EQ(fromWorker.load(), 0);
  gRefreshCalls = 0;
  EXPECT_EQ(gwSetRefreshHook([] { ++gRefreshCalls; }), nullptr);
  EXPECT_EQ(platSendMessage(w->hwnd, GW_MSG_REFRESH, 0, 0), 0);
  EXPECT_EQ(gRefreshCalls.load(), 1);
  // Setting a hook returns the previous one, so this both proves that the hook was installed and
  // removes it.
  EXPECT_NE(gwSetRefreshHook(nullptr), nullptr);
}

TEST_F(Toolkit, NotifyFromAWorkerRunsOnTheGuiThreadWhileTheWorkerWaits) {
  gwWindow* w = Open();
  ASSERT_TRUE(w && w->hwnd);
  gwSetNotifyHook([](int wp, int lp) {
    gHookThread = std::this_thread::get_id();
    gNotifyW = wp;
    gNotifyL = lp;
  });
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    platSendMessage(w->hwnd, GW_MSG_NOTIFY, 7, 9);
    // The hook has run by the time the send returns.
    EXPECT_EQ(gNotifyW.load(), 7);
    returned = true;
  });
  // The GUI thread is busy: the worker stays blocked.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // This thread has slept without handling messages, so the worker must still be inside its send
  // and the hook must not have run. The pump below is what lets it through.
  EXPECT_FALSE(returned.load());
  EXPECT_EQ(gNotifyW.load(), 0);
  ASSERT_TRUE(PumpUntil([&] { return returned.load(); }));
  worker.join();
  EXPECT_EQ(gHookThread, std::this_thread::get_id());
  EXPECT_EQ(gNotifyL.load(), 9);
}

TEST_F(Toolkit, OneShotHookRunsOnceAndIsCleared) {
  gwWindow* w = Open();
  static int got;
  got = 0;
  // The hook adds instead of assigning, so a second run would show as 10. The null returned at the
  // end confirms that the first run emptied the slot.
  gwSetOneShotHook([](int wp) { got += wp; });
  platSendMessage(w->hwnd, GW_MSG_ONESHOT, 5, 0);
  platSendMessage(w->hwnd, GW_MSG_ONESHOT, 5, 0);
  EXPECT_EQ(got, 5);
  EXPECT_EQ(gwSetOneShotHook(nullptr), nullptr);
}

TEST_F(Toolkit, ActivationStartsBothTimersOnTheWindow) {
  static std::atomic<int> pollTicks, caretTicks;
  pollTicks = caretTicks = 0;
  // Ticks are sorted by id, so other timers, such as the pump timer that Open sets, do not count.
  gwWindowSys.timerTick = [](PlatWnd, uintptr_t id) {
    if (id == kGwTimerPoll) ++pollTicks;
    if (id == kGwTimerCaret) ++caretTicks;
  };
  gwWindow* w = Open();
  gwWindowShow(w, "Timers", GW_STYLE_SHOWN);
  ASSERT_TRUE(PumpUntil([&] { return caretTicks.load() >= 1 && pollTicks.load() >= 4; }));
  EXPECT_EQ(gwTimerHolder(kGwTimerPoll), w);
  EXPECT_EQ(gwTimerHolder(kGwTimerCaret), w);
  EXPECT_EQ(w->state & GW_STATE_INACTIVE, 0u);
  // Closing the holder moves the poll timer to the next window that has a platform window.
  gwWindow* next = Open();
  platSendMessage(w->hwnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(gwWindowValid(w), nullptr);
  EXPECT_EQ(gwTimerHolder(kGwTimerPoll), next);
}

TEST_F(Toolkit, SenderLoopingWhileTheGuiClosesEveryWindowFinishes) {
  gwWindow* main = Open(GW_STYLE_MAIN);
  ASSERT_TRUE(main && main->hwnd);
  gwSetRefreshHook([] { ++gRefreshCalls; });
  // The handle is copied because main is freed while the worker is still sending, so the worker
  // must not read it through the window.
  PlatWnd target = main->hwnd;
  std::atomic<bool> stop{false};
  std::atomic<int> sends{0};
  std::thread receive([&] {
    while (!stop.load()) {
      platSendMessage(target, GW_MSG_REFRESH, 0, 0);
      ++sends;
    }
  });
  // Waiting for more than ten sends makes sure the worker is in full swing before the windows
  // close.
  ASSERT_TRUE(PumpUntil([&] { return sends.load() > 10; }));
  gwWindowClose(nullptr);
  api->run(0);
  EXPECT_EQ(gwFirstWindow(), nullptr);
  // The worker is stopped only after the last window has gone, so it also sends to a handle that
  // no longer exists, and those sends have to return.
  stop = true;
  // join has no time limit of its own. Running it through a future lets the test wait two seconds
  // and report a worker that is stuck.
  auto joined = std::async(std::launch::async, [&] { receive.join(); });
  EXPECT_EQ(joined.wait_for(std::chrono::seconds(2)), std::future_status::ready);
  gwSetRefreshHook(nullptr);
}

}  // namespace
