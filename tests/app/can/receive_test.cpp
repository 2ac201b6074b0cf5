// Receiving: decoding and numbering, the ring of the last 16 messages, the receive thread's
// start, restart and stop, the per-message observer and the throttled notification.
#include <string.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "ads841/ads841.h"
#include "app/can/port.h"
#include "app/can/receive.h"
#include "plat/clock.h"
#include "tests/app/can/can_test_support.h"

namespace {

const char kBus[] = "six";

struct Frame {
  uint16_t id;
  int rtr;
  int dlc;  // as carried in the image, may exceed 8
  uint8_t data[8];
};

void Image(const Frame& f, uint8_t image[ADS841_MSG_SIZE]) {
  image[0] = (uint8_t)(f.id >> 3);
  image[1] = (uint8_t)(((f.id & 7) << 5) | (f.rtr ? 0x10 : 0) | (f.dlc & 0x0F));
  memcpy(image + 2, f.data, 8);
}

class ReceiveTest : public CanTest {
 protected:
  void SetUp() override {
    CanTest::SetUp();
    UseRegistry("enum_six.reg");
    port = new CanPort{};
    ASSERT_EQ(CanPortInit(port, 0), 1);
  }
  void TearDown() override {
    CanPortDestroy(port);
    delete port;
    CanReceiveSetNotifyHook(nullptr);
    platClockTestSetOffset(0);
    CanTest::TearDown();
  }
  void Inject(const Frame& f) {
    uint8_t image[ADS841_MSG_SIZE];
    Image(f, image);
    ads841TestInject(kBus, image, 0x01, 0x1C);
  }
  // The test plays the receive thread: one poll and, when it took a message, one push.
  // One poll as a round of the thread: it reads the clocks afresh.
  bool PollOnce() {
    port->receive.queryPort = (uint16_t)port->cardPort;
    port->receive.clockLeft = 0;
    if (!CanReceivePoll(port)) return false;
    CanRingPush(port);
    return true;
  }
  void ReceiveFrames(int n, uint16_t firstId = 0x100) {
    for (int i = 0; i < n; ++i) {
      Inject({(uint16_t)(firstId + i), 0, 2, {(uint8_t)i, 0xEE}});
      ASSERT_TRUE(PollOnce()) << i;
    }
  }
  std::vector<CanFrame> Ring() {
    std::vector<CanFrame> ring(kCanRingSize);
    CanRingCopy(port, ring.data());
    return ring;
  }
  static bool IsZero(const CanFrame& r) {
    static const CanFrame zero{};
    return memcmp(&r, &zero, sizeof(r)) == 0;
  }
  uint64_t Taken() {
    Ads841PortCounters c{};
    ads841TestPortCounters((uint16_t)port->cardPort, &c);
    return c.taken;
  }
  CanPort* port = nullptr;
};

TEST_F(ReceiveTest, DecodesTheImage) {
  struct DecodeCase {
    Frame frame;
    uint8_t id8, id3, rtr, dlen;
    uint8_t data[8];
  };
  const DecodeCase cases[] = {
      {{0x7FF, 1, 0, {}}, 0xFF, 7, 1, 0, {}},
      {{0x123, 0, 3, {1, 2, 3, 4, 5, 6, 7, 8}}, 0x24, 3, 0, 3, {1, 2, 3}},
      {{0x001, 0, 12, {1, 2, 3, 4, 5, 6, 7, 8}}, 0x00, 1, 0, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
      {{0x400, 0, 15, {9, 9, 9, 9, 9, 9, 9, 9}}, 0x80, 0, 0, 8, {9, 9, 9, 9, 9, 9, 9, 9}},
  };
  int n = 0;
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(n);
    Inject(c.frame);
    ASSERT_TRUE(PollOnce());
    const CanFrame r = Ring()[n++];
    EXPECT_EQ(r.number, (uint32_t)n);
    EXPECT_EQ(r.frame.id >> 3, c.id8);
    EXPECT_EQ(r.frame.id & 7, c.id3);
    EXPECT_EQ((r.frame.flags & ADS841_FRAME_REMOTE) ? 1 : 0, c.rtr);
    EXPECT_EQ(r.frame.len, c.dlen);
    EXPECT_EQ(memcmp(r.frame.data, c.data, 8), 0);
  }
  EXPECT_FALSE(PollOnce());  // nothing left on the card
}

TEST_F(ReceiveTest, RingAfterFiveMessages) {
  ReceiveFrames(5);
  std::vector<CanFrame> ring = Ring();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(ring[i].number, (uint32_t)i + 1);
    EXPECT_EQ(ring[i].frame.id, 0x100 + i);
    EXPECT_EQ(ring[i].frame.data[0], i);
  }
  for (int i = 5; i < kCanRingSize; ++i) EXPECT_TRUE(IsZero(ring[i])) << i;
  EXPECT_EQ(port->receive.ringFull, 0);
  EXPECT_EQ(port->receive.ringCount, 5);
}

TEST_F(ReceiveTest, RingKeepsTheLastSixteen) {
  ReceiveFrames(17);
  std::vector<CanFrame> ring = Ring();
  for (int i = 0; i < kCanRingSize; ++i) {
    EXPECT_EQ(ring[i].number, (uint32_t)i + 2);
    EXPECT_EQ(ring[i].frame.id, 0x101 + i);
  }
  EXPECT_EQ(port->receive.ringFull, 1);
}

// Elapsed time starts at the first message and survives a wrap of the millisecond clock.
TEST_F(ReceiveTest, ElapsedTimeAcrossTheClockWrap) {
  uint32_t offset = 0xFFFFFFF0u - platTimeGetTime();
  platClockTestSetOffset(offset);
  ReceiveFrames(1);
  platClockTestSetOffset(offset + 100);
  ReceiveFrames(1);
  std::vector<CanFrame> ring = Ring();
  EXPECT_EQ(ring[0].elapsedMs, 0u);
  EXPECT_EQ(ring[1].elapsedMs, ring[1].clockMs - ring[0].clockMs);
  EXPECT_GE(ring[1].elapsedMs, 100u);
  EXPECT_LT(ring[1].elapsedMs, 1000u);
  EXPECT_LT(ring[1].clockMs, ring[0].clockMs);  // the clock wrapped in between
}

TEST_F(ReceiveTest, NumberingWrapsToOne) {
  port->receive.counter = 0xFFFFFFFEu;
  ReceiveFrames(2);
  std::vector<CanFrame> ring = Ring();
  EXPECT_EQ(ring[0].number, 0xFFFFFFFFu);
  EXPECT_EQ(ring[1].number, 1u);
}

// ---- Bus time --------------------------------------------------------------------------------

// With the card's timed query a message keeps the time the bus delivered it, not the time it
// was taken: gaps between deliveries survive a late poll.
TEST_F(ReceiveTest, BusTimeIsTheCardsDeliveryTime) {
  uint64_t before = platWallMicroseconds();
  Inject({0x101, 0, 0, {}});
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  Inject({0x102, 0, 0, {}});
  Inject({0x103, 0, 0, {}});
  uint64_t delivered = platWallMicroseconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  uint64_t polled = platWallMicroseconds();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(PollOnce());
  std::vector<CanFrame> ring = Ring();
  EXPECT_GE(ring[0].frame.timeUs, before);
  EXPECT_GE(ring[1].frame.timeUs - ring[0].frame.timeUs, 30000u);
  EXPECT_GE(ring[2].frame.timeUs, ring[1].frame.timeUs);
  EXPECT_LE(ring[2].frame.timeUs, delivered);
  EXPECT_LT(ring[2].frame.timeUs, polled);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ring[i].frame.id, 0x101 + i);
}

// The card's times as given, except that a time before the previous message's (a wall clock set
// back) becomes that message's time; the numbering and the order stay the card's.
uint64_t gCardTimes[4];
int gCardTimesNext;

int TimedQueryOfTable(uint16_t, uint8_t* ready, uint8_t image[10], uint64_t* timeUs) {
  *ready = gCardTimesNext < 4;
  if (!*ready) return 0;
  memset(image, 0, 10);
  image[0] = (uint8_t)(0x40 + gCardTimesNext);
  *timeUs = gCardTimes[gCardTimesNext++];
  return 0;
}

TEST_F(ReceiveTest, BusTimeNeverRunsBackwards) {
  canReceiveSys.lookupQueryFrame = [] { return Ads841QueryFrameFn{}; };
  canReceiveSys.lookupQueryTimed = [] { return Ads841QueryMsgTimedFn{TimedQueryOfTable}; };
  const uint64_t card[4] = {5000000, 4000000, 5000001, 9000000};
  const uint64_t want[4] = {5000000, 5000000, 5000001, 9000000};
  memcpy(gCardTimes, card, sizeof(card));
  gCardTimesNext = 0;
  CanReceiveReset(port);
  int taken = 0;
  while (PollOnce()) ++taken;
  CanReceiveSysRestore();
  ASSERT_EQ(taken, 4);
  std::vector<CanFrame> ring = Ring();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ring[i].frame.timeUs, want[i]) << i;
    EXPECT_EQ(ring[i].number, (uint32_t)i + 1);
    EXPECT_EQ(ring[i].frame.id >> 3, 0x40 + i);
  }
}

// A card library without the timed query: the bus time is the wall clock when the thread took
// the message.
TEST_F(ReceiveTest, BusTimeWithoutTheTimedQueryIsTheTakingTime) {
  canReceiveSys.lookupQueryFrame = [] { return Ads841QueryFrameFn{}; };
  canReceiveSys.lookupQueryTimed = [] { return Ads841QueryMsgTimedFn{}; };
  CanReceiveReset(port);
  CanReceiveSysRestore();
  EXPECT_EQ(port->receive.queryTimed, nullptr);
  ReceiveFrames(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  Inject({0x200, 0, 0, {}});
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  uint64_t polled = platWallMicroseconds();
  ASSERT_TRUE(PollOnce());
  std::vector<CanFrame> ring = Ring();
  EXPECT_GE(ring[1].frame.timeUs, polled);
  EXPECT_LT(ring[1].frame.timeUs - polled, 1000000u);
  EXPECT_GE(ring[1].frame.timeUs - ring[0].frame.timeUs, 60000u);
}

TEST_F(ReceiveTest, NotActivePortDoesNotStart) {
  ReceiveFrames(3);
  CanPortCloseDevice(port);
  EXPECT_EQ(CanReceiveStart(port), 0);
  for (const CanFrame& r : Ring()) EXPECT_TRUE(IsZero(r));
  EXPECT_EQ(port->receive.threadActive.load(), 0);
}

TEST_F(ReceiveTest, ThreadCreationFailure) {
  canReceiveSys.startThread = [](CanPort*) { return false; };
  NewLog();
  EXPECT_EQ(CanReceiveStart(port), 0);
  CanReceiveSysRestore();
  EXPECT_EQ(NewLog(), "Can`t create thread...\n");
  EXPECT_EQ(port->receive.threadActive.load(), 0);
}

// ---- The thread ------------------------------------------------------------------------------

struct Seen {
  std::mutex lock;
  std::vector<CanFrame> msgs;
};

void Observe(CanPort*, const CanFrame* msg, void* user) {
  Seen* seen = (Seen*)user;
  std::lock_guard<std::mutex> guard(seen->lock);
  seen->msgs.push_back(*msg);
}

size_t SeenCount(Seen* seen) {
  std::lock_guard<std::mutex> guard(seen->lock);
  return seen->msgs.size();
}

TEST_F(ReceiveTest, RestartWhileRunningClearsWithoutASecondThread) {
  Seen seen;
  CanReceiveAddConsumer(port, Observe, &seen);
  ASSERT_EQ(CanReceiveStart(port), 1);
  std::thread::id first = port->receive.thread.get_id();
  for (int i = 0; i < 20; ++i) Inject({(uint16_t)i, 0, 1, {(uint8_t)i}});
  ASSERT_TRUE(WaitFor([&] { return SeenCount(&seen) == 20; }));

  ASSERT_EQ(CanReceiveStart(port), 1);
  for (const CanFrame& r : Ring()) EXPECT_TRUE(IsZero(r));
  EXPECT_EQ(port->receive.thread.get_id(), first);
  for (int i = 0; i < 3; ++i) Inject({(uint16_t)(0x200 + i), 0, 0, {}});
  ASSERT_TRUE(WaitFor([&] { return SeenCount(&seen) == 23; }));
  CanReceiveStop(port);
  std::vector<CanFrame> ring = Ring();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ring[i].number, (uint32_t)i + 1);
  EXPECT_EQ(ring[0].elapsedMs, 0u);
  EXPECT_TRUE(IsZero(ring[3]));
}

// Once the stop has returned the thread no longer queries the card, so the port can be reset
// and closed at once.
TEST_F(ReceiveTest, StopEndsQueriesAtOnce) {
  ASSERT_EQ(CanReceiveStart(port), 1);
  ASSERT_EQ(ads841TestGeneratorStart(kBus, "rate=2000"), 0);
  ASSERT_TRUE(WaitFor([&] { return Taken() > 50; }));
  CanReceiveStop(port);
  uint64_t taken = Taken();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(Taken(), taken);
  EXPECT_TRUE(WaitFor([&] { return port->receive.threadActive.load() == 0; }));
  ads841TestGeneratorStop(kBus);
}

// Stop directly followed by start: the thread that has not ended yet goes on receiving.
TEST_F(ReceiveTest, StopThenStartKeepsReceiving) {
  Seen seen;
  CanReceiveAddConsumer(port, Observe, &seen);
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(CanReceiveStart(port), 1);
    CanReceiveStop(port);
  }
  ASSERT_EQ(CanReceiveStart(port), 1);
  Inject({0x10, 0, 0, {}});
  EXPECT_TRUE(WaitFor([&] { return SeenCount(&seen) == 1; }));
}

TEST_F(ReceiveTest, SettingChangeStopsTheThread) {
  ASSERT_EQ(CanReceiveStart(port), 1);
  ASSERT_EQ(CanPortSetAcpCode(port, 0x10), 1);
  EXPECT_TRUE(WaitFor([&] { return port->receive.threadActive.load() == 0; }));
}

// Every frame reaches the observer in order, with its bus time, even though the ring wraps many
// times between two reads of it.
TEST_F(ReceiveTest, ConsumerSeesEveryFrame) {
  Seen seen;
  CanReceiveAddConsumer(port, Observe, &seen);
  ASSERT_EQ(CanReceiveStart(port), 1);
  ASSERT_EQ(ads841TestGeneratorStart(kBus, "rate=5000;count=1000;ids=0x123;data=counter;dlc=8"), 0);
  ASSERT_TRUE(WaitFor([&] { return SeenCount(&seen) == 1000; }, 5000)) << SeenCount(&seen);
  CanReceiveStop(port);
  ASSERT_EQ(seen.msgs.size(), 1000u);
  for (uint32_t i = 0; i < 1000; ++i) {
    EXPECT_EQ(seen.msgs[i].number, i + 1);
    uint32_t counter;
    memcpy(&counter, seen.msgs[i].frame.data, 4);
    EXPECT_EQ(counter, i);
    if (i > 0) {
      EXPECT_GE(seen.msgs[i].frame.timeUs, seen.msgs[i - 1].frame.timeUs) << i;
    }
  }
  EXPECT_GE(seen.msgs[999].frame.timeUs - seen.msgs[0].frame.timeUs, 150000u);  // 1000 frames at 5000/s
  std::vector<CanFrame> ring = Ring();
  EXPECT_EQ(ring[15].number, 1000u);
  EXPECT_EQ(ring[0].number, 985u);
}

// Frames of every kind reach the consumers in order, numbered together; the ring keeps the
// classic 11-bit ones (data and remote) and counts the others, which a view must not mis-show.
TEST_F(ReceiveTest, RingKeepsClassicFramesAndCountsTheOthers) {
  Seen seen;
  CanReceiveAddConsumer(port, Observe, &seen);
  ASSERT_EQ(CanReceiveStart(port), 1);
  auto frame = [](uint32_t id, uint8_t flags, uint8_t len) {
    Ads841Frame f{};
    f.id = id;
    f.flags = flags;
    f.len = len;
    for (int i = 0; i < len && !(flags & ADS841_FRAME_REMOTE); ++i) f.data[i] = uint8_t(0x10 + i);
    return f;
  };
  const Ads841Frame sent[] = {
      frame(0x123, 0, 2),
      frame(0x123, ADS841_FRAME_EXTENDED, 8),  // the same number as 29 bits: another frame
      frame(0x1FFFFFFF, ADS841_FRAME_EXTENDED | ADS841_FRAME_REMOTE, 3),
      frame(0x7FF, ADS841_FRAME_FD | ADS841_FRAME_BRS, 64),
      frame(0x7FF, ADS841_FRAME_REMOTE, 5),
      frame(0x00ABCDEF, ADS841_FRAME_EXTENDED | ADS841_FRAME_FD, 12),
      frame(0x001, 0, 8),
  };
  for (const Ads841Frame& f : sent) ASSERT_EQ(ads841TestInjectFrame(kBus, &f, 0x01, 0x1C), 0);
  ASSERT_TRUE(WaitFor([&] { return SeenCount(&seen) == 7; })) << SeenCount(&seen);
  CanReceiveStop(port);
  for (size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    const CanFrame& got = seen.msgs[i];
    EXPECT_EQ(got.number, i + 1);
    EXPECT_EQ(got.dir, CAN_DIR_RX);
    EXPECT_EQ(got.port, (uint16_t)port->cardPort);
    EXPECT_EQ(got.frame.id, sent[i].id);
    EXPECT_EQ(got.frame.flags, sent[i].flags);
    EXPECT_EQ(got.frame.len, sent[i].len);
    EXPECT_EQ(memcmp(got.frame.data, sent[i].data, sizeof sent[i].data), 0);
  }
  uint64_t others = 0;
  std::vector<CanFrame> ring(kCanRingSize);
  CanRingCopy(port, ring.data(), &others);
  EXPECT_EQ(others, 4u);
  const uint32_t numbers[3] = {1, 5, 7};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ring[i].number, numbers[i]);
    EXPECT_TRUE(CanFrameIsClassic11(ring[i]));
    EXPECT_EQ(memcmp(&ring[i], &seen.msgs[numbers[i] - 1], sizeof(CanFrame)), 0);
  }
  EXPECT_TRUE(IsZero(ring[3]));
  ASSERT_EQ(CanReceiveStart(port), 1);  // a new run counts afresh
  CanRingCopy(port, ring.data(), &others);
  EXPECT_EQ(others, 0u);
}

// A library with only the ten calls: CANQueryMsg's images, stamped when taken.
TEST_F(ReceiveTest, WithoutTheFrameQueryTheImagesArrive) {
  canReceiveSys.lookupQueryFrame = [] { return Ads841QueryFrameFn{}; };
  canReceiveSys.lookupQueryTimed = [] { return Ads841QueryMsgTimedFn{}; };
  Seen seen;
  CanReceiveAddConsumer(port, Observe, &seen);
  ASSERT_EQ(CanReceiveStart(port), 1);
  CanReceiveSysRestore();
  Ads841Frame ext{};
  ext.id = 0x12345;
  ext.flags = ADS841_FRAME_EXTENDED;
  ASSERT_EQ(ads841TestInjectFrame(kBus, &ext, 0x01, 0x1C), 0);  // the image cannot hold it
  Inject({0x345, 0, 11, {1, 2, 3, 4, 5, 6, 7, 8}});
  ASSERT_TRUE(WaitFor([&] { return SeenCount(&seen) == 1; }));
  CanReceiveStop(port);
  const CanFrame& got = seen.msgs[0];
  EXPECT_EQ(got.number, 1u);
  EXPECT_EQ(got.frame.id, 0x345u);
  EXPECT_EQ(got.frame.len, 8);
  EXPECT_EQ(got.frame.len8Dlc, 11);
  EXPECT_NE(got.frame.timeUs, 0u);
  Ads841SkippedFrames skipped{};
  ASSERT_TRUE(Ads841ExtSkippedFrames((uint16_t)port->cardPort, &skipped));
  EXPECT_EQ(skipped.extended, 1u);
}

// Consumers come and go from other threads while frames flow (run under ThreadSanitizer too):
// one that stays sees every frame in order; a removed one is never called after its removal
// has returned, so its state can go at once.
struct Counting {
  std::atomic<int> gone{0};  // set once removed: a call after it is a fault
  std::atomic<uint64_t> calls{0};
  std::atomic<int> late{0};
};

void Count(CanPort*, const CanFrame*, void* user) {
  Counting* c = static_cast<Counting*>(user);
  if (c->gone.load()) c->late.fetch_add(1);
  c->calls.fetch_add(1);
}

TEST_F(ReceiveTest, ConsumersComeAndGoWhileFramesFlow) {
  Seen seen;
  ASSERT_TRUE(CanReceiveAddConsumer(port, Observe, &seen));
  EXPECT_FALSE(CanReceiveAddConsumer(port, Observe, &seen));  // once only
  ASSERT_EQ(CanReceiveStart(port), 1);
  ASSERT_EQ(ads841TestGeneratorStart(kBus, "rate=20000;count=4000;ids=0x10-0x1F;data=counter;dlc=8"), 0);
  std::atomic<int> late{0};
  std::atomic<uint64_t> calls{0};
  auto churn = [&] {
    for (int round = 0; SeenCount(&seen) < 4000; ++round) {
      auto* c = new Counting;
      ASSERT_TRUE(CanReceiveAddConsumer(port, Count, c));
      if (round % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
      CanReceiveRemoveConsumer(port, Count, c);
      c->gone.store(1);
      std::this_thread::yield();
      late += c->late.load();
      calls += c->calls.load();
      delete c;  // the receive thread must be out of it by now
    }
  };
  std::thread a(churn), b(churn);
  a.join();
  b.join();
  ASSERT_TRUE(WaitFor([&] { return SeenCount(&seen) == 4000; }, 10000)) << SeenCount(&seen);
  CanReceiveStop(port);
  ads841TestGeneratorStop(kBus);
  EXPECT_EQ(late.load(), 0);
  EXPECT_GT(calls.load(), 0u);
  for (uint32_t i = 0; i < 4000; ++i) ASSERT_EQ(seen.msgs[i].number, i + 1);
  // A full list refuses another; the ring and the statistics hold two of the places.
  Counting spare[kCanConsumersMax];
  int added = 0;
  while (CanReceiveAddConsumer(port, Count, &spare[added])) ++added;
  EXPECT_EQ(added, kCanConsumersMax - 3);
}

std::mutex gNoticeLock;
std::vector<uint32_t> gNotices;

void Notice() {
  std::lock_guard<std::mutex> guard(gNoticeLock);
  gNotices.push_back(platTimeGetTime());
}

size_t NoticeCount() {
  std::lock_guard<std::mutex> guard(gNoticeLock);
  return gNotices.size();
}

// At most one notice per 15 ms under load; a single late frame is still announced.
TEST_F(ReceiveTest, NotificationsAreThrottled) {
  gNotices.clear();
  CanReceiveSetNotifyHook(Notice);
  ASSERT_EQ(CanReceiveStart(port), 1);
  ASSERT_EQ(ads841TestGeneratorStart(kBus, "rate=5000;count=1500"), 0);
  ASSERT_TRUE(WaitFor([&] { return Ring()[15].number == 1500; }, 5000));
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  // However long the run took, two notices are never closer than the interval; how many came
  // depends on the pace of the machine.
  size_t notices = NoticeCount();
  EXPECT_GE(notices, 2u);
  {
    std::lock_guard<std::mutex> guard(gNoticeLock);
    for (size_t i = 1; i < gNotices.size(); ++i) EXPECT_GE(gNotices[i] - gNotices[i - 1], kCanNotifyIntervalMs - 1);
  }
  Inject({0x55, 0, 0, {}});
  EXPECT_TRUE(WaitFor([&] { return NoticeCount() == notices + 1; }, 5000));
  CanReceiveStop(port);
}

}  // namespace
