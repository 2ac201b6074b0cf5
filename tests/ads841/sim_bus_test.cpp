// Tests of the simulated bus: acceptance filter, bus timing, acknowledge, queue overrun,
// ordering under concurrent senders, frame contents of every kind and delivery time stamps.

#include <atomic>
#include <thread>

#include "ads841/can_error_bits.h"
#include "ads841/card_errors.h"
#include "plat/clock.h"
#include "tests/ads841/card_fixture.h"

namespace {

TEST_F(CardTest, AcceptanceFilterComparesIdentifierBits10To3) {
  struct Case {
    uint8_t code, mask;
    uint16_t id;
    bool passes;
  } cases[] = {
      {0x00, 0xFF, 0x7FF, true},   // mask all ones: everything passes
      {0x20, 0x00, 0x100, true},   // bits 10..3 equal the code
      {0x20, 0x00, 0x107, true},   // bits 2..0 are not compared
      {0x20, 0x00, 0x108, false},
      {0x20, 0x0F, 0x17F, true},   // low four code bits are don't-care
      {0x20, 0x0F, 0x180, false},
      {0xFF, 0x00, 0x7F8, true},
      {0xFF, 0x00, 0x7F0, false},
      {0x00, 0x00, 0x000, true},
      {0x00, 0x7F, 0x400, false},  // bit 10 must match
  };
  uint16_t tx = OpenConfigured(1);
  for (const Case& c : cases) {
    uint16_t rx = OpenConfigured(0, k250Btr0, k250Btr1, c.code, c.mask);
    Image m = MakeImage(c.id, 1, 0x42);
    // The sender is acknowledged whether or not the filter takes the frame.
    EXPECT_EQ(CANSendMsg(tx, m.b, 0), 0);
    EXPECT_EQ(Drain(rx).size(), c.passes ? 1u : 0u)
        << "code " << int(c.code) << " mask " << int(c.mask) << " id " << c.id;
    ASSERT_EQ(CANPortClose(rx), 0);
  }
}

TEST_F(CardTest, FramesReachOnlyPortsWithTheSendersTiming) {
  uint16_t slow = OpenConfigured(0, k250Btr0, k250Btr1);
  uint16_t fast1 = OpenConfigured(1, k500Btr0, k500Btr1);
  Image m = MakeImage(0x321, 3, 0x030201);
  EXPECT_EQ(CANSendMsg(fast1, m.b, 0), ADS841_ERR_NO_ACK);  // only a 250 kbit/s port listens
  uint16_t fast2 = OpenConfigured(2, k500Btr0, k500Btr1);
  EXPECT_EQ(CANSendMsg(fast1, m.b, 0), 0);
  EXPECT_TRUE(Drain(slow).empty());
  EXPECT_EQ(Drain(fast2).size(), 1u);
  // Changing the baud rate moves a port to the other group.
  ASSERT_EQ(CANSetBaud(slow, k500Btr0, k500Btr1), 0);
  ASSERT_EQ(CANSetNormal(slow), 0);
  EXPECT_EQ(CANSendMsg(fast1, m.b, 0), 0);
  EXPECT_EQ(Drain(slow).size(), 1u);
  EXPECT_EQ(Counters(fast1).sent, 2u);
  EXPECT_EQ(Counters(fast1).unacknowledged, 1u);
}

TEST_F(CardTest, SendNeedsAnotherOperatingPortOnTheSameBus) {
  uint16_t tx = OpenConfigured(0);
  Image m = MakeImage(0x100, 0);
  EXPECT_EQ(CANSendMsg(tx, m.b, 1), ADS841_ERR_NO_ACK);       // alone
  OpenConfigured(3);                                          // on bus "other"
  EXPECT_EQ(CANSendMsg(tx, m.b, 1), ADS841_ERR_NO_ACK);
  uint16_t rx = Open(1);
  ASSERT_EQ(CANInit(rx, k250Btr0, k250Btr1, 0xFF), 0);
  EXPECT_EQ(CANSendMsg(tx, m.b, 1), ADS841_ERR_NO_ACK);       // initialised, not operating
  ASSERT_EQ(CANSetNormal(rx), 0);
  EXPECT_EQ(CANSendMsg(tx, m.b, 1), 0);
  EXPECT_TRUE(Drain(tx).empty());                             // no echo to the sender
  std::vector<Image> got = Drain(rx);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(memcmp(got[0].b, m.b, sizeof(m.b)), 0);
}

TEST_F(CardTest, FrameImageTravelsUnchanged) {
  uint16_t rx = OpenConfigured(0);
  uint16_t tx = OpenConfigured(1);
  const Image sent[] = {
      MakeImage(0x000, 0),
      MakeImage(0x7FF, 8, 0x0807060504030201),
      MakeImage(0x2A5, 4, 0, true),
      MakeImage(0x123, 15, 0xFFEEDDCCBBAA9988),  // DLC above 8 is carried as given
  };
  for (const Image& m : sent) ASSERT_EQ(CANSendMsg(tx, m.b, 0), 0);
  std::vector<Image> got = Drain(rx);
  ASSERT_EQ(got.size(), 4u);
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(memcmp(got[i].b, sent[i].b, ADS841_MSG_SIZE), 0) << i;
}

Ads841Frame Record(uint32_t id, uint8_t flags, uint8_t len) {
  Ads841Frame f{};
  f.id = id;
  f.flags = flags;
  f.len = len;
  if (!(flags & ADS841_FRAME_REMOTE))
    for (int i = 0; i < len; ++i) f.data[i] = static_cast<uint8_t>(i + 1);
  return f;
}

// Frame records of every kind travel unchanged between ports; extended frames pass any
// acceptance filter; a port reading images gets the classic 11-bit ones and counts the others.
TEST_F(CardTest, FramesOfEveryKindTravelBetweenPorts) {
  uint16_t rx = OpenConfigured(0, k250Btr0, k250Btr1, 0x20, 0x00);  // 0x100..0x107 only
  uint16_t images = OpenConfigured(2, k250Btr0, k250Btr1, 0x20, 0x00);
  uint16_t tx = OpenConfigured(1);
  const Ads841Frame sent[] = {
      Record(0x105, 0, 8),
      Record(0x1FFFFFFF, ADS841_FRAME_EXTENDED, 5),
      Record(0x00000001, ADS841_FRAME_EXTENDED | ADS841_FRAME_REMOTE, 7),
      Record(0x100, ADS841_FRAME_FD | ADS841_FRAME_BRS | ADS841_FRAME_ESI, 64),
      Record(0x1234567, ADS841_FRAME_FD | ADS841_FRAME_EXTENDED, 12),
      Record(0x106, ADS841_FRAME_REMOTE, 3),
      Record(0x200, ADS841_FRAME_FD, 8),  // filtered out
  };
  uint64_t before = platWallMicroseconds();
  for (const Ads841Frame& f : sent) ASSERT_EQ(ads841SendFrame(tx, &f, 0), 0);
  std::vector<Ads841Frame> got = DrainFrames(rx);
  ASSERT_EQ(got.size(), std::size(sent) - 1);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_GE(got[i].timeUs, before) << i;
    got[i].timeUs = 0;
    EXPECT_EQ(memcmp(&got[i], &sent[i], sizeof(Ads841Frame)), 0) << i;
  }
  std::vector<Image> classic = Drain(images);
  ASSERT_EQ(classic.size(), 2u);
  EXPECT_EQ(ImageId(classic[0]), 0x105);
  EXPECT_EQ(ImageData(classic[0]), 0x0807060504030201u);
  EXPECT_EQ(classic[1].b[1], MakeImage(0x106, 3, 0, true).b[1]);
  Ads841SkippedFrames skipped{};
  ASSERT_EQ(ads841SkippedFrames(images, &skipped), 0);
  EXPECT_EQ(skipped.extended, 2u);
  EXPECT_EQ(skipped.fd, 2u);
  EXPECT_EQ(skipped.error, 0u);
  EXPECT_EQ(Counters(tx).sent, std::size(sent));
}

// A frame no controller can send is refused before it reaches the bus; data beyond the length
// and a remote frame's data are not carried.
TEST_F(CardTest, SendFrameRefusesWhatNoControllerSends) {
  uint16_t rx = OpenConfigured(0);
  uint16_t tx = OpenConfigured(1);
  const Ads841Frame refused[] = {
      Record(0x800, 0, 1), Record(0x100, ADS841_FRAME_FD, 13), Record(0x100, 0, 9),
      Record(0x100, ADS841_FRAME_BRS, 1), Record(CAN_ERR_ACK, ADS841_FRAME_ERROR, 8),
      Record(0x100, ADS841_FRAME_FD | ADS841_FRAME_REMOTE, 0),
  };
  for (const Ads841Frame& f : refused) EXPECT_EQ(ads841SendFrame(tx, &f, 0), ADS841_ERR_ARGUMENT) << f.id;
  EXPECT_EQ(ads841SendFrame(tx, nullptr, 0), ADS841_ERR_ARGUMENT);
  EXPECT_EQ(Counters(tx).sent, 0u);
  Ads841Frame untidy = Record(0x100, 0, 2);
  untidy.data[5] = 0xEE;
  untidy.timeUs = 12345;
  Ads841Frame remote = Record(0x101, ADS841_FRAME_REMOTE, 4);
  remote.data[0] = 0xEE;
  ASSERT_EQ(ads841SendFrame(tx, &untidy, 0), 0);
  ASSERT_EQ(ads841SendFrame(tx, &remote, 0), 0);
  std::vector<Ads841Frame> got = DrainFrames(rx);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].data[5], 0);
  EXPECT_EQ(got[1].data[0], 0);
  EXPECT_EQ(got[1].len, 4);
  uint8_t ready = 1;
  Ads841Frame f;
  EXPECT_EQ(ads841QueryFrame(99, &ready, &f), ADS841_ERR_NOT_OPEN);
  EXPECT_EQ(ready, 0);
  EXPECT_EQ(ads841SendFrame(99, &untidy, 0), ADS841_ERR_NOT_OPEN);
}

TEST_F(CardTest, FullQueueCountsOverrunsAndKeepsTheOldestFrames) {
  const uint32_t depth = 4096;
  uint16_t rx = OpenConfigured(0);
  uint16_t tx = OpenConfigured(1);
  for (uint32_t i = 0; i < depth + 10; ++i) {
    Image m = MakeImage(0x100, 8, i);
    ASSERT_EQ(CANSendMsg(tx, m.b, 0), 0);  // acknowledged even when the receiver overruns
  }
  Ads841PortCounters c = Counters(rx);
  EXPECT_EQ(c.queued, depth);
  EXPECT_EQ(c.delivered, depth);
  EXPECT_EQ(c.overruns, 10u);
  std::vector<Image> got = Drain(rx);
  ASSERT_EQ(got.size(), depth);
  EXPECT_EQ(ImageData(got.front()), 0u);
  EXPECT_EQ(ImageData(got.back()), depth - 1);
  EXPECT_EQ(Counters(rx).taken, depth);
}

TEST_F(CardTest, EachSendersFramesKeepTheirOrderUnderConcurrentSenders) {
  const uint64_t perSender = 2000;  // both together fit the receive queue
  uint16_t rx = OpenConfigured(0);
  uint16_t senders[] = {OpenConfigured(1), OpenConfigured(2)};
  std::vector<Image> got;
  std::atomic<int> running{2};
  std::thread reader([&] {
    for (;;) {
      bool last = running.load() == 0;
      std::vector<Image> batch = Drain(rx);
      got.insert(got.end(), batch.begin(), batch.end());
      if (last) return;
    }
  });
  std::vector<std::thread> threads;
  for (int s = 0; s < 2; ++s) {
    threads.emplace_back([&, s] {
      for (uint64_t i = 0; i < perSender; ++i) {
        Image m = MakeImage(static_cast<uint16_t>(0x100 + s), 8, i);
        EXPECT_EQ(CANSendMsg(senders[s], m.b, 0), 0);
      }
      --running;
    });
  }
  for (auto& t : threads) t.join();
  reader.join();
  ASSERT_EQ(Counters(rx).overruns, 0u);
  ASSERT_EQ(got.size(), 2 * perSender);
  uint64_t next[2] = {0, 0};
  for (const Image& m : got) {
    int s = ImageId(m) - 0x100;
    ASSERT_TRUE(s == 0 || s == 1);
    ASSERT_EQ(ImageData(m), next[s]) << "sender " << s;
    ++next[s];
  }
}

TEST_F(CardTest, InjectedFramesAndDeliveryTimeStamps) {
  uint16_t rx = OpenConfigured(0);
  Image m = MakeImage(0x010, 2, 0xABCD);
  EXPECT_EQ(ads841TestInject("t", m.b, k500Btr0, k500Btr1), ADS841_ERR_NO_ACK);
  uint64_t before = platMicroseconds();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ads841TestInject("t", m.b, k250Btr0, k250Btr1), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  uint64_t after = platMicroseconds();
  EXPECT_EQ(Drain(rx).size(), 3u);
  uint64_t times[8];
  ASSERT_EQ(ads841TestTakeDeliveryTimes(rx, times, 8), 3u);
  EXPECT_GE(times[0], before);
  EXPECT_LE(times[2], after);
  EXPECT_GE(times[1] - times[0], 2000u);
  EXPECT_GE(times[2] - times[1], 2000u);
  EXPECT_EQ(ads841TestTakeDeliveryTimes(rx, times, 8), 0u);  // taken once
  Ads841BusCounters bus{};
  ASSERT_EQ(ads841TestBusCounters("t", &bus), 0);
  EXPECT_EQ(bus.injected, 4u);
  EXPECT_EQ(bus.unacknowledged, 1u);
}

// The timed query returns the frames in order with their delivery time on the wall clock; the
// untimed one goes on working beside it.
TEST_F(CardTest, TimedQueryGivesTheDeliveryTime) {
  uint16_t rx = OpenConfigured(0);
  uint64_t before = platWallMicroseconds();
  for (int i = 0; i < 3; ++i) {
    Image m = MakeImage(0x010 + i, 1, i);
    EXPECT_EQ(ads841TestInject("t", m.b, k250Btr0, k250Btr1), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  uint64_t after = platWallMicroseconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  uint64_t times[3];
  for (int i = 0; i < 3; ++i) {
    Image m;
    uint8_t ready = 0;
    ASSERT_EQ(ads841QueryMsgTimed(rx, &ready, m.b, &times[i]), 0);
    ASSERT_EQ(ready, 1);
    EXPECT_EQ(ImageId(m), 0x010 + i);
  }
  EXPECT_GE(times[0], before);
  EXPECT_GE(times[1] - times[0], 2000u);
  EXPECT_GE(times[2] - times[1], 2000u);
  EXPECT_LE(times[2], after);
  Image m = MakeImage(0x020, 0);
  EXPECT_EQ(ads841TestInject("t", m.b, k250Btr0, k250Btr1), 0);
  uint64_t unchanged = 7;
  uint8_t ready = 0;
  EXPECT_EQ(ads841QueryMsgTimed(rx, &ready, m.b, nullptr), ADS841_ERR_ARGUMENT);
  EXPECT_EQ(Drain(rx).size(), 1u);
  EXPECT_EQ(ads841QueryMsgTimed(rx, &ready, m.b, &unchanged), 0);
  EXPECT_EQ(ready, 0);
  EXPECT_EQ(unchanged, 7u);
  EXPECT_EQ(ads841QueryMsgTimed(rx + 1, &ready, m.b, &unchanged), ADS841_ERR_NOT_OPEN);
}

}  // namespace
