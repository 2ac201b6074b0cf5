// The window thread waiting for a port's threads: a receive or send thread blocked in its
// synchronous notification of the window thread must be served while the window thread
// destroys the port, or the two wait for each other for good.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "Common/clib/clib_test.h"
#include "Common/clib/common_lib.h"
#include "ads841/ads841_test.h"
#include "app/can/port.h"
#include "app/can/receive.h"
#include "app/send/send_engine.h"
#include "app/send/send_list.h"
#include "plat/registry.h"
#include "plat/gui/window.h"

namespace {

constexpr uint32_t kNotice = WM_USER + 1;  // the receive and send notifications' message
constexpr char kRegistry[] = TORVIK_FIXTURES "/send_bus.reg";

std::atomic<PlatWnd> gWindow{nullptr};
std::atomic<int> gNoticesEntered{0};
std::atomic<int> gNoticesServed{0};

intptr_t CountingProc(PlatWnd hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == kNotice) ++gNoticesServed;
  return platDefWindowProc(hwnd, message, wParam, lParam);
}

// Both notifications as the windows will send them: synchronously to the window thread.
void Notify() {
  ++gNoticesEntered;
  platSendMessage(gWindow.load(), kNotice, 0, 0);
}
void NotifySend(SendList*, int) { Notify(); }

// Ends the process when the window thread does not come back: a deadlock would otherwise
// hold the test until the suite's timeout.
struct Watchdog {
  std::mutex lock;
  std::condition_variable cv;
  bool finished = false;
  std::thread thread;
  explicit Watchdog(const char* what) : thread([this, what] {
    std::unique_lock<std::mutex> guard(lock);
    if (!cv.wait_for(guard, std::chrono::seconds(20), [this] { return finished; })) {
      fprintf(stderr, "window thread deadlocked: %s\n", what);
      _exit(1);
    }
  }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> guard(lock);
      finished = true;
    }
    cv.notify_all();
    thread.join();
  }
};

struct WindowThreadJoin : ::testing::Test {
  CanPort* sender = new CanPort{};
  CanPort* listener = new CanPort{};
  SendList send;  // the sender's send list, bound to it

  void SetUp() override {
    ASSERT_TRUE(platOpen());
    PlatWindowDesc d{};
    d.width = 100;
    d.height = 80;
    d.title = "join test";
    d.style = WS_POPUP;
    d.proc = CountingProc;
    gWindow = platCreateWindow(&d);
    ASSERT_NE(gWindow.load(), nullptr);
    gNoticesEntered = gNoticesServed = 0;
    ClibTestReset();
    ClibInit([] { return fopen("/dev/null", "w"); });
    setenv("TORVIK_REGISTRY", kRegistry, 1);
    platRegistryLoad(kRegistry);
    ads841TestReset(kRegistry);
    SendListInit(&send);
    SendListBindPort(&send, sender);
    ASSERT_EQ(CanPortInit(listener, 0), 1);
    ASSERT_EQ(CanPortInit(sender, 1), 1);
  }
  void TearDown() override {
    CanReceiveSetNotifyHook(nullptr);
    SendSetNotifyHook(nullptr);
    CanPortDestroy(sender);
    CanPortDestroy(listener);
    SendListDestroy(&send);
    delete sender;
    delete listener;
    platDestroyWindow(gWindow.load());
    platClose();
    ads841TestReset(kRegistry);
    ClibTestReset();
  }
  // Waits (without serving) until a worker is blocked in its notification.
  static bool NotificationPending() {
    for (int k = 0; k < 5000 && gNoticesEntered.load() == 0; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return gNoticesEntered.load() > 0 && gNoticesServed.load() == 0;
  }
};

TEST_F(WindowThreadJoin, DestroyingAPortServesTheReceiveNotification) {
  CanReceiveSetNotifyHook(Notify);
  ASSERT_EQ(CanReceiveStart(listener), 1);
  SendListInsert(&send, -1, 0);
  ASSERT_EQ(SendStart(&send, CanPortSendTarget(sender)), SEND_START_OK);
  ASSERT_TRUE(NotificationPending());
  Watchdog watchdog("CanReceiveJoin");
  CanPortDestroy(listener);
  EXPECT_EQ(listener->receive.threadActive.load(), 0);
  EXPECT_GE(gNoticesServed.load(), 1);
}

TEST_F(WindowThreadJoin, DestroyingAPortServesTheSendNotification) {
  SendSetNotifyHook(NotifySend);
  SendListInsert(&send, -1, 0);
  ASSERT_EQ(SendStart(&send, CanPortSendTarget(sender)), SEND_START_OK);
  ASSERT_TRUE(NotificationPending());  // the run has ended and tells the window
  Watchdog watchdog("SendListDestroy");
  CanPortDestroy(sender);  // as the monitor closes a port slot: the port, then its send list
  SendListDestroy(&send);
  EXPECT_EQ(send.threadsAlive.load(), 0);
  EXPECT_EQ(gNoticesServed.load(), 1);
}

}  // namespace
