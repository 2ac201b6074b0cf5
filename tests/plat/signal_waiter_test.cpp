// The signal waiter: blocked signals sent to its thread reach its function, one call each, on
// that thread; a stop ends the wait without a call, and the waiter starts again.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "plat/signal_waiter.h"

namespace {

std::atomic<int> gCalls{0};
std::atomic<int> gLastSignal{0};
std::atomic<bool> gOnOtherThread{false};
std::thread::id gTestThread;

void Count(int signal) {
  gLastSignal.store(signal);
  gOnOtherThread.store(std::this_thread::get_id() != gTestThread);
  gCalls.fetch_add(1);
}

bool WaitForCalls(int n) {
  for (int i = 0; i < 500 && gCalls.load() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return gCalls.load() >= n;
}

TEST(SignalWaiter, TakesEachBlockedSignalAndStopsWithoutACall) {
  const int signals[] = {SIGUSR2, SIGWINCH};
  const sigset_t set = platSignalSet(signals, 2);
  sigset_t before;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &set, &before), 0);  // the waiter starts with them blocked
  gTestThread = std::this_thread::get_id();
  PlatSignalWaiter waiter;
  for (int round = 0; round < 2; ++round) {
    gCalls.store(0);
    platSignalWaiterStart(&waiter, signals, 2, Count);
    ASSERT_TRUE(platSignalWaiterRunning(&waiter));
    ASSERT_EQ(pthread_kill(waiter.thread.native_handle(), SIGUSR2), 0);
    ASSERT_TRUE(WaitForCalls(1));
    EXPECT_EQ(gLastSignal.load(), SIGUSR2);
    EXPECT_TRUE(gOnOtherThread.load());
    ASSERT_EQ(pthread_kill(waiter.thread.native_handle(), SIGWINCH), 0);
    ASSERT_TRUE(WaitForCalls(2));
    EXPECT_EQ(gLastSignal.load(), SIGWINCH);
    platSignalWaiterStop(&waiter);
    EXPECT_FALSE(platSignalWaiterRunning(&waiter));
    EXPECT_EQ(gCalls.load(), 2) << "the stop is no call";
  }
  platSignalWaiterStop(&waiter);  // stopping a stopped waiter does nothing
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace
