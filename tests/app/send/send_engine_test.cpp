// Send engine on the simulated bus: start results, whole-list and range runs with their
// delays, loop blocks and the whole-list loop, the error policies, restart after removal, the
// pending list, and the stop request's bounded wait.
#include <gtest/gtest.h>

#include <future>

#include "Common/clib/common_lib.h"
#include "app/can/port.h"
#include "app/send/script_file.h"
#include "app/send/send_engine.h"
#include "send_test_support.h"

using namespace sendtest;
using Clock = std::chrono::steady_clock;

namespace {

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct EngineFixture : ::testing::Test {
  LogCapture log;
  PortPair ports;
  NotifyRecorder notes;
  SendList* list = &ports.send;

  void SetUp() override {
    ASSERT_TRUE(ports.sender->active);
    ASSERT_TRUE(ports.listener->active);
  }
  void TearDown() override {
    SendRequestStop(list, SEND_STOP);
    EXPECT_TRUE(WaitUntil([&] { return list->threadsAlive.load() == 0; }));
  }

  std::vector<SendItem*> Lines(std::initializer_list<uint32_t> delays) {
    std::vector<SendItem*> items;
    uint8_t id = 1;
    for (uint32_t delay : delays) items.push_back(AddLine(list, id++, delay));
    return items;
  }
  // Delivery times at the listener, microseconds.
  std::vector<uint64_t> Deliveries() {
    std::vector<uint64_t> times(1024);
    times.resize(ads841TestTakeDeliveryTimes(uint16_t(ports.listener->cardPort), times.data(), times.size()));
    return times;
  }
  // Waits for the notification that ends the run.
  void WaitRunEnd() {
    ASSERT_TRUE(WaitUntil([&] { return !SendListRunActive(list); }));
    ASSERT_TRUE(notes.WaitFor(1));
    ASSERT_TRUE(WaitUntil([&] { return list->threadsAlive.load() == 0; }));
  }
};

TEST_F(EngineFixture, StartResults) {
  EXPECT_EQ(ports.Start(), SEND_START_EMPTY);
  Lines({0});
  CanPort idle{};
  SendList idleSend{};
  SendListInit(&idleSend);
  AddLine(&idleSend, 1);
  EXPECT_EQ(SendStart(&idleSend, CanPortSendTarget(&idle)), SEND_START_NOT_ACTIVE);
  SendListDestroy(&idleSend);

  sendEngineSys.startThread = [](void (*)(SendList*), SendList*, std::thread::native_handle_type*) { return false; };
  EXPECT_EQ(ports.Start(), SEND_START_NO_THREAD);
  SendEngineSysRestore();
  EXPECT_FALSE(SendListRunActive(list));
  auto lines = log.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Can`t create thread..."), lines.end());

  list->loop.store(1);
  list->beginDelayMs.store(300);
  EXPECT_EQ(ports.Start(), SEND_START_OK);
  EXPECT_TRUE(SendListRunActive(list));
  EXPECT_EQ(ports.Start(), SEND_START_OK);  // already running: nothing changes
  SendRequestStop(list, SEND_STOP);
  WaitRunEnd();
  EXPECT_EQ(ports.SentCount(), 0u);  // stopped during the begin delay
}

TEST_F(EngineFixture, WholeListRunWaitsEachLineDelay) {
  Lines({0, 50, 250});
  Clock::time_point start = Clock::now();
  ASSERT_EQ(ports.Start(), SEND_START_OK);
  WaitRunEnd();
  double total = MsSince(start);
  auto notes_ = notes.Snapshot();
  ASSERT_EQ(notes_.size(), 1u);
  EXPECT_EQ(notes_[0].changed, 0);
  EXPECT_EQ(notes_[0].stopRequest, SEND_STOP);
  EXPECT_EQ(list->passSent.load(), 3u);
  EXPECT_EQ(list->errorCount.load(), 0u);
  EXPECT_EQ(ports.ReceivedId8(), (std::vector<uint8_t>{1, 2, 3}));
  auto t = Deliveries();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_GE(t[1] - t[0], 900u);  // a delay of 0 still waits 1 ms
  EXPECT_GE(t[2] - t[1], 49500u);
  EXPECT_GE(total, 300.0);  // the last line's delay is waited too
}

TEST_F(EngineFixture, BeginDelayOnlyBeforeAWholeListRun) {
  Lines({0, 0, 0});
  list->beginDelayMs.store(100);
  Clock::time_point start = Clock::now();
  ASSERT_EQ(ports.Start(), SEND_START_OK);
  ASSERT_TRUE(WaitUntil([&] { return ports.SentCount() >= 1; }));
  EXPECT_GE(MsSince(start), 99.0);
  WaitRunEnd();

  // A range run would not get through a begin delay this long within the wait.
  list->beginDelayMs.store(3600000);
  ASSERT_EQ(ports.Range(0, 2), 1);
  EXPECT_TRUE(WaitUntil([&] { return ports.SentCount() >= 4; }));
  WaitRunEnd();
}

TEST_F(EngineFixture, RangeSendsTheSelectedLines) {
  // Line 5's delay of an hour is not waited: the run ends within WaitRunEnd's wait.
  auto items = Lines({0, 0, 0, 0, 3600000, 0});
  ASSERT_EQ(ports.Range(4, 2), 1);  // rows 2..4 = lines 3..5
  WaitRunEnd();
  EXPECT_EQ(ports.ReceivedId8(), (std::vector<uint8_t>{3, 4, 5}));
  EXPECT_EQ(list->rangeFirst.load(), nullptr);
  EXPECT_EQ(list->rangeLast.load(), nullptr);

  // Ending a loop block with jumps left, the last line waits before it loops back.
  MakeBlock(items[3], items[4], 1);
  items[4]->delayMs.store(400);
  notes.entries.clear();
  Deliveries();
  ASSERT_EQ(ports.Range(2, 4), 1);
  WaitRunEnd();
  EXPECT_EQ(ports.ReceivedId8(), (std::vector<uint8_t>{3, 4, 5, 4, 5}));
  auto t = Deliveries();
  ASSERT_EQ(t.size(), 5u);
  EXPECT_GE(t[3] - t[2], 399000u);  // line 5 waited before the jump back

  EXPECT_EQ(ports.Range(9, 12), 0);  // no line at the first row
  EXPECT_EQ(list->rangeFirst.load(), nullptr);
}

TEST_F(EngineFixture, LoopBlockRunsCountPlusOneTimes) {
  auto items = Lines({0, 0, 0, 0});
  MakeBlock(items[1], items[2], 2);
  ASSERT_EQ(ports.Start(), SEND_START_OK);
  WaitRunEnd();
  EXPECT_EQ(ports.ReceivedId8(), (std::vector<uint8_t>{1, 2, 3, 2, 3, 2, 3, 4}));
  EXPECT_EQ(list->passSent.load(), 8u);
  EXPECT_EQ(items[2]->loopRemaining.load(), 2u);  // reloaded for the next pass
}

TEST_F(EngineFixture, WholeListLoopStartsEachPassAfresh) {
  Lines({2, 2, 2});
  list->loop.store(1);
  ASSERT_EQ(ports.Start(), SEND_START_OK);
  ASSERT_TRUE(WaitUntil([&] { return ports.SentCount() >= 10; }));
  SendRequestStop(list, SEND_STOP);
  WaitRunEnd();
  uint64_t sent = ports.SentCount();
  EXPECT_GE(sent, 10u);
  // Counted from the start of the last pass (0 when the stop came right after a wrap).
  uint64_t passSent = list->passSent.load();
  EXPECT_TRUE(passSent == (sent - 1) % 3 + 1 || (passSent == 0 && sent % 3 == 0)) << passSent << " of " << sent;
  EXPECT_EQ(notes.Snapshot().back().stopRequest, SEND_STOP);
}

TEST_F(EngineFixture, AllLinesInactiveSendsNothingUntilStopped) {
  AddLine(list, 1, 0, SEND_ITEM_INACTIVE);
  AddLine(list, 2, 0, SEND_ITEM_INACTIVE);
  list->loop.store(1);
  ASSERT_EQ(ports.Start(), SEND_START_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_TRUE(SendListRunActive(list));
  SendRequestStop(list, SEND_STOP);
  WaitRunEnd();
  EXPECT_EQ(ports.SentCount(), 0u);
  EXPECT_EQ(list->passSent.load(), 0u);
}

// The second of three lines fails; line 1 waits 150 ms so that the fault is armed in time.
TEST_F(EngineFixture, ErrorPolicies) {
  struct Case {
    uint32_t policy;
    int faultMode;
    uint32_t failures;
    std::vector<uint8_t> received;
    uint64_t passSent;
    uint64_t errorCount;
    int line2Failed;
  } cases[] = {
      {SEND_POLICY_STOP, ADS841_FAULT_FAIL, 1, {1}, 1, 1, 0},
      {SEND_POLICY_RETRY, ADS841_FAULT_FAIL, 3, {1, 2, 3}, 3, 1, 0},
      {SEND_POLICY_NEXT, ADS841_FAULT_FAIL, 1, {1, 3}, 2, 1, 1},
      {SEND_POLICY_NEXT, ADS841_FAULT_THROW, 1, {1, 3}, 2, 1, 1},
      {7, ADS841_FAULT_FAIL, 1, {1, 3}, 2, 1, 1},  // unknown policies go on like "next msg send"
  };
  auto items = Lines({150, 0, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "policy " << c.policy << " mode " << c.faultMode);
    notes.entries.clear();
    uint64_t sentBefore = ports.SentCount();
    list->errorPolicy.store(c.policy);
    ASSERT_EQ(ports.Start(), SEND_START_OK);
    ASSERT_TRUE(WaitUntil([&] { return ports.SentCount() > sentBefore; }));
    ASSERT_EQ(ads841TestFault("CANSendMsg", c.faultMode, c.failures), 0);
    Clock::time_point armed = Clock::now();
    WaitRunEnd();
    if (c.policy == SEND_POLICY_RETRY) {
      EXPECT_GE(MsSince(armed), 30.0);  // 10 ms between tries
    }
    EXPECT_EQ(ports.ReceivedId8(), c.received);
    EXPECT_EQ(list->passSent.load(), c.passSent);
    EXPECT_EQ(list->errorCount.load(), c.errorCount);
    EXPECT_EQ(items[1]->sendFailed.load(), c.line2Failed);
    EXPECT_EQ(items[0]->sendFailed.load(), 0);
    ads841TestFault("CANSendMsg", c.faultMode, 0);
  }
}

TEST(SendEngine, EveryUnacknowledgedSendCountsUnderNextMessage) {
  LogCapture log;
  PortPair ports(kDeviceLonely);
  NotifyRecorder notes;
  SendList* list = &ports.send;
  for (uint8_t id = 1; id <= 3; ++id) AddLine(list, id);
  list->errorPolicy.store(SEND_POLICY_NEXT);
  ASSERT_EQ(ports.Start(), SEND_START_OK);
  ASSERT_TRUE(notes.WaitFor(1));
  ASSERT_TRUE(WaitUntil([&] { return list->threadsAlive.load() == 0; }));
  EXPECT_EQ(list->errorCount.load(), 3u);
  EXPECT_EQ(list->passSent.load(), 0u);
  for (SendItem* it = list->head; it; it = it->next) EXPECT_EQ(it->sendFailed.load(), 1);
}

// The counters stop at their maximum instead of wrapping.
TEST(SendEngine, CountersSaturate) {
  struct Case {
    int device;
    std::atomic<uint64_t> SendList::*counter;
  } cases[] = {
      {kDevicePort2, &SendList::passSent},
      {kDeviceLonely, &SendList::errorCount},  // nothing acknowledged: every send fails
  };
  for (const Case& c : cases) {
    LogCapture log;
    PortPair ports(c.device);
    NotifyRecorder notes;
    SendList* list = &ports.send;
    AddLine(list, 1, 150);
    AddLine(list, 2, 0);
    list->errorPolicy.store(SEND_POLICY_NEXT);
    ASSERT_EQ(ports.Start(), SEND_START_OK);
    ASSERT_TRUE(WaitUntil([&] { return (list->*c.counter).load() == 1; }));
    (list->*c.counter).store(UINT64_MAX);
    ASSERT_TRUE(notes.WaitFor(1));
    ASSERT_TRUE(WaitUntil([&] { return list->threadsAlive.load() == 0; }));
    EXPECT_EQ((list->*c.counter).load(), UINT64_MAX);
  }
}

// A removal during a run: the engine purges the line, notifies with the changed flag and starts
// again at the first line. The hook drains what was sent before the restart.
struct RestartFixture : EngineFixture {
  static RestartFixture*& Current() {
    static RestartFixture* current = nullptr;
    return current;
  }
  std::vector<uint8_t> beforeRestart;
  static void Hook(SendList* list, int changed) {
    RestartFixture* f = Current();
    if (changed && f->beforeRestart.empty()) f->beforeRestart = f->ports.ReceivedId8();
    NotifyRecorder::Hook(list, changed);
  }
  void SetUp() override {
    EngineFixture::SetUp();
    Current() = this;
    SendSetNotifyHook(Hook);
  }
};

TEST_F(RestartFixture, RemovalRestartsFromTheFirstLine) {
  Lines({5, 5, 5});
  list->loop.store(1);
  list->beginDelayMs.store(50);
  ASSERT_EQ(ports.Start(), SEND_START_OK);
  ASSERT_TRUE(WaitUntil([&] { return ports.SentCount() >= 4; }));
  // A begin delay, if the restart waited one, would now hold it far beyond the waits below.
  list->beginDelayMs.store(3600000);
  EXPECT_EQ(SendListRemoveAt(list, 2), 0);  // marked, the run restarts
  ASSERT_TRUE(notes.WaitFor(1));
  auto first = notes.Snapshot()[0];
  EXPECT_EQ(first.changed, 1);
  EXPECT_EQ(first.stopRequest, SEND_RUN);
  ASSERT_TRUE(WaitUntil([&] { return ports.SentCount() >= 10; }));
  SendRequestStop(list, SEND_STOP);
  WaitRunEnd();
  EXPECT_NE(std::find(beforeRestart.begin(), beforeRestart.end(), 2), beforeRestart.end());
  auto after = ports.ReceivedId8();
  ASSERT_GE(after.size(), 2u);
  EXPECT_EQ(after[0], 1);
  for (uint8_t id : after) EXPECT_NE(id, 2);
  std::lock_guard<std::recursive_mutex> guard(list->lock);
  EXPECT_EQ(list->liveCount, 2);
  EXPECT_EQ(list->head->next, list->tail);
  EXPECT_EQ((list->tail->frame.id >> 3), 3);
}

TEST_F(RestartFixture, RangeRestartsOnItsSurvivingLines) {
  auto items = Lines({0, 5, 5, 5, 0});
  MakeBlock(items[1], items[3], 0xFFFFFFFFu);  // lines 2..4 loop for good
  ASSERT_EQ(ports.Range(1, 3), 1);
  ASSERT_TRUE(WaitUntil([&] { return ports.SentCount() >= 4; }));
  EXPECT_EQ(SendListRemoveAt(list, 2), 0);  // the range's first line
  ASSERT_TRUE(notes.WaitFor(1));
  uint64_t sent = ports.SentCount();
  ASSERT_TRUE(WaitUntil([&] { return ports.SentCount() >= sent + 4; }));
  EXPECT_TRUE(SendListRunActive(list));
  EXPECT_EQ(list->rangeFirst.load(), items[2]);
  // Removing every line of the range ends the run.
  EXPECT_EQ(SendListRemoveRange(list, 1, 2), 0);
  ASSERT_TRUE(notes.WaitFor(2));
  WaitRunEnd();
  auto last = notes.Snapshot().back();
  EXPECT_EQ(last.changed, 1);
  EXPECT_EQ(last.stopRequest, SEND_STOP);
  auto after = ports.ReceivedId8();
  for (uint8_t id : after) {
    EXPECT_NE(id, 1);
    EXPECT_NE(id, 5);
  }
  EXPECT_EQ(list->liveCount, 2);
}

TEST_F(EngineFixture, ScriptLoadedDuringARunWaitsForItsEnd) {
  TempDir dir;
  std::string path = dir.File("next.s");
  FILE* f = fopen(path.c_str(), "w");
  fputs("LOOP=0\nDATA\nU (7 0 0 0)\nU (8 0 0 0)\n", f);
  fclose(f);
  Lines({5, 5});
  list->loop.store(1);
  ASSERT_EQ(ports.Start(), SEND_START_OK);
  ASSERT_TRUE(WaitUntil([&] { return ports.SentCount() >= 2; }));
  int result;
  Clock::time_point start = Clock::now();
  {
    // Holding the lock keeps the run from ending within the reader's stop wait.
    std::lock_guard<std::recursive_mutex> guard(list->lock);
    result = ScriptRead(path.c_str(), &ports.send);
    EXPECT_NE(list->pendingHead, nullptr);
  }
  double waited = MsSince(start);
  EXPECT_EQ(result, SCRIPT_READ_PENDING);
  EXPECT_GE(waited, 225.0);  // the stop request's bounded wait
  EXPECT_EQ(list->loop.load(), 0u);  // settings apply at once
  WaitRunEnd();
  auto last = notes.Snapshot().back();
  EXPECT_EQ(last.changed, 1);
  EXPECT_EQ(last.stopRequest, SEND_STOP);
  std::lock_guard<std::recursive_mutex> guard(list->lock);
  EXPECT_EQ(list->pendingHead, nullptr);
  ASSERT_NE(list->head, nullptr);
  EXPECT_EQ((list->head->frame.id >> 3), 7);
  EXPECT_EQ((list->tail->frame.id >> 3), 8);
  EXPECT_EQ(list->liveCount, 2);
}

TEST_F(EngineFixture, ScriptLoadedDuringARunThatEndsInTime) {
  TempDir dir;
  std::string path = dir.File("next.s");
  FILE* f = fopen(path.c_str(), "w");
  fputs("DATA\nU (9 0 0 0)\n", f);
  fclose(f);
  Lines({5, 5});
  list->loop.store(1);
  ASSERT_EQ(ports.Start(), SEND_START_OK);
  ASSERT_TRUE(WaitUntil([&] { return ports.SentCount() >= 2; }));
  EXPECT_EQ(ScriptRead(path.c_str(), &ports.send), SCRIPT_READ_INSTALLED);
  EXPECT_FALSE(SendListRunActive(list));
  std::lock_guard<std::recursive_mutex> guard(list->lock);
  EXPECT_EQ((list->head->frame.id >> 3), 9);
  EXPECT_EQ(list->head, list->tail);
}

// The list is bound to its port (PortPair, as a port slot does): each port operation that talks
// to the card stops a looping run before it does, and the card sends nothing of the run after
// the operation has returned.
TEST_F(EngineFixture, PortOperationsStopTheBoundListsRun) {
  struct Operation {
    const char* what;
    int (*run)(CanPort* port);
  };
  const Operation operations[] = {
      {"configure", [](CanPort* p) { return CanPortConfigure(p); }},
      {"acceptance code", [](CanPort* p) { return CanPortSetAcpCode(p, 0); }},
      {"acceptance mask", [](CanPort* p) { return CanPortSetAcpMask(p, 0xFF); }},
      {"interrupt mask", [](CanPort* p) { return CanPortSetIntMask(p, 0); }},
      {"baud step", [](CanPort* p) { return CanPortStepBaud(p, 0) + CanPortStepBaud(p, 1); }},
  };
  Lines({1});
  list->loop.store(1);
  for (const Operation& op : operations) {
    ASSERT_EQ(ports.Start(), SEND_START_OK) << op.what;
    const uint64_t before = ports.SentCount();
    ASSERT_TRUE(WaitUntil([&] { return ports.SentCount() >= before + 3; })) << op.what;
    op.run(ports.sender);
    const uint64_t after = ports.SentCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ports.SentCount(), after) << op.what << ": the run went on sending";
    EXPECT_EQ(list->stopRequest.load(), SEND_STOP) << op.what;
    ASSERT_TRUE(WaitUntil([&] { return !SendListRunActive(list) && list->threadsAlive.load() == 0; })) << op.what;
    ASSERT_TRUE(ports.sender->active) << op.what;
  }
}

TEST_F(EngineFixture, StopRequestGivesUpAfterItsBoundedWait) {
  Lines({0});
  Clock::time_point start;
  double waited;
  {
    std::lock_guard<std::recursive_mutex> guard(list->lock);
    ASSERT_EQ(ports.Start(), SEND_START_OK);
    start = Clock::now();
    SendRequestStop(list, SEND_STOP);
    waited = MsSince(start);
    EXPECT_TRUE(SendListRunActive(list));
    EXPECT_EQ(ports.Start(), SEND_START_STOPPING);  // the old run is still ending
  }
  EXPECT_GE(waited, 225.0);
  WaitRunEnd();
  EXPECT_EQ(ports.SentCount(), 0u);
  // A restart request after the run has ended leaves the stop as it is.
  SendRequestStop(list, SEND_RESTART);
  EXPECT_EQ(list->stopRequest.load(), SEND_STOP);
}

// A run that outlives the stop's wait: the first restart notification is held until the test
// lets it go, so the send thread is still alive when SendRequestStop gives up.
struct HeldRunFixture : EngineFixture {
  static HeldRunFixture*& Current() {
    static HeldRunFixture* current = nullptr;
    return current;
  }
  std::mutex holdLock;
  std::condition_variable holdCv;
  bool holding = false, released = false;
  static void Hook(SendList* list, int changed) {
    HeldRunFixture* f = Current();
    {
      std::unique_lock<std::mutex> guard(f->holdLock);
      if (changed && !f->holding) {
        f->holding = true;
        f->holdCv.notify_all();
        f->holdCv.wait_for(guard, std::chrono::seconds(10), [f] { return f->released; });
      }
    }
    NotifyRecorder::Hook(list, changed);
  }
  void SetUp() override {
    EngineFixture::SetUp();
    Current() = this;
    SendSetNotifyHook(Hook);
  }
  void TearDown() override {
    Release();
    EngineFixture::TearDown();
  }
  void Release() {
    std::lock_guard<std::mutex> guard(holdLock);
    released = true;
    holdCv.notify_all();
  }
  // Starts a looping run and holds it in its restart notification.
  void StartHeldRun() {
    Lines({2, 2, 2, 2});
    list->loop.store(1);
    ASSERT_EQ(ports.Start(), SEND_START_OK);
    ASSERT_TRUE(WaitUntil([&] { return ports.SentCount() >= 2; }));
    EXPECT_EQ(SendListRemoveAt(list, 4), 0);
    std::unique_lock<std::mutex> guard(holdLock);
    ASSERT_TRUE(holdCv.wait_for(guard, std::chrono::seconds(5), [&] { return holding; }));
  }
};

// After a stop that gave up, a later removal must not turn the stop into a restart: the run
// ends and sends nothing more.
TEST_F(HeldRunFixture, StopThatGaveUpIsNotUndoneByARestart) {
  StartHeldRun();
  SendRequestStop(list, SEND_STOP);
  ASSERT_TRUE(SendListRunActive(list));  // the wait gave up
  uint64_t sent = ports.SentCount();
  EXPECT_EQ(SendListRemoveAt(list, 3), 0);  // asks for a restart while the stop is pending
  Release();
  EXPECT_TRUE(WaitUntil([&] { return !SendListRunActive(list); }, 3000));
  EXPECT_EQ(ports.SentCount(), sent);
  SendRequestStop(list, SEND_STOP);  // the test's own clean-up if the run went on
}

// A start that cannot start says so: the stopped run still ends, and a range stored for a new
// run would be cleared by its end.
TEST_F(HeldRunFixture, StartAfterAStopThatGaveUpIsRefused) {
  StartHeldRun();
  EXPECT_EQ(ports.Range(0, 1), SEND_START_STOPPING);
  EXPECT_EQ(list->rangeFirst.load(), nullptr);
  EXPECT_EQ(ports.Start(), SEND_START_STOPPING);
  Release();
  WaitRunEnd();
  // Once the old run has ended, the range starts and runs.
  ports.ReceivedId8();
  ASSERT_EQ(ports.Range(0, 1), 1);
  WaitRunEnd();
  EXPECT_EQ(ports.ReceivedId8(), (std::vector<uint8_t>{1, 2}));
}

// The frame is built under the list lock and sent outside it: while the card call runs, the
// window thread can take the lock.
TEST_F(EngineFixture, CardCallRunsWithoutTheListLock) {
  static SendList* probed;
  static std::atomic<int> lockFree, lockHeld;
  probed = list;
  lockFree = lockHeld = 0;
  sendEngineSys.sendMsg = [](uint16_t cardPort, uint8_t* frame, uint32_t wait) {
    bool free = std::async(std::launch::async, [] {
                  if (!probed->lock.try_lock()) return false;
                  probed->lock.unlock();
                  return true;
                }).get();
    ++(free ? lockFree : lockHeld);
    return CANSendMsg(cardPort, frame, wait);
  };
  Lines({0, 0, 0});
  ASSERT_EQ(ports.Start(), SEND_START_OK);
  WaitRunEnd();
  SendEngineSysRestore();
  EXPECT_EQ(lockHeld.load(), 0);
  EXPECT_EQ(lockFree.load(), 3);
  EXPECT_EQ(ports.ReceivedId8(), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(SendEngine, DestroyingAPortEndsItsRun) {
  LogCapture log;
  NotifyRecorder notes;
  PortPair* ports = new PortPair();
  SendList* list = &ports->send;
  AddLine(list, 1, 300);
  list->loop.store(1);
  ASSERT_EQ(ports->Start(), SEND_START_OK);
  ASSERT_TRUE(WaitUntil([&] { return ports->SentCount() >= 1; }));
  delete ports;  // stops the run and waits for the thread before freeing the lines
  EXPECT_TRUE(notes.WaitFor(1));
}

}  // namespace
