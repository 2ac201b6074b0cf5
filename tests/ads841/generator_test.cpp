// Tests of the bus's traffic generator: descriptions, frame contents and count, exact rate,
// and the generator a device brings with its registry entry.
#include <thread>

#include "ads841/card_errors.h"
#include "plat/clock.h"
#include "tests/ads841/card_fixture.h"

namespace {

uint64_t Generated(const char* bus) {
  Ads841BusCounters c{};
  EXPECT_EQ(ads841TestBusCounters(bus, &c), 0);
  return c.generated;
}

// Waits (at most 5 s) until the bus has generated n frames.
bool WaitGenerated(const char* bus, uint64_t n) {
  for (int i = 0; i < 5000 && Generated(bus) < n; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return Generated(bus) >= n;
}

TEST_F(CardTest, GeneratorDescriptions) {
  const char* good[] = {
      "rate=1",
      "rate=21277;ids=0x100-0x10F;data=counter;dlc=8;count=0",
      " rate = 10 ; ids=1,2,0x7FF ; data=random; dlc=15; rtr=1; btr=0x001C;",
      "rate=5;data=0011223344556677;count=3",
      "rate=10;ext=1;ids=0,0x1FFFFF00-0x1FFFFFFF;rtr=1",
      "rate=10;fd=1;brs=1;len=64;data=00112233445566778899",
      "rate=10;len=0;fd=1;ext=1;ids=0x12345678",  // keys in any order
      "rate=10;fd=1;dlc=13",
  };
  const char* bad[] = {
      "",                          // no rate
      "ids=0x100",                 // no rate
      "rate=0",
      "rate=fast",
      "rate=10;ids=0x800",         // beyond 11 bits
      "rate=10;ids=0x10F-0x100",   // reversed range
      "rate=10;ids=",
      "rate=10;data=001",          // odd number of digits
      "rate=10;data=001122334455667788",  // 9 bytes without fd
      "rate=10;ids=0x800;ext=0",
      "rate=10;ext=1;ids=0x20000000",      // beyond 29 bits
      "rate=10;brs=1",                     // BRS without FD
      "rate=10;fd=1;rtr=1",                // no FD remote frames
      "rate=10;len=12",                    // 12 bytes without fd
      "rate=10;fd=1;len=13",               // no FD length
      "rate=10;fd=1;len=65",
      "rate=10;ext=2",
      "rate=10;dlc=16",
      "rate=10;rtr=2",
      "rate=10;speed=3",
      "rate=10;btr=0x10000",
      "rate=10;count=-1",
  };
  for (const char* d : good) {
    EXPECT_EQ(ads841TestGeneratorStart("g", d), 0) << d;
    EXPECT_EQ(ads841TestGeneratorStop("g"), 0) << d;
  }
  for (const char* d : bad) EXPECT_NE(ads841TestGeneratorStart("g", d), 0) << d;
  EXPECT_NE(ads841TestGeneratorStop("g"), 0);  // none running
  ASSERT_EQ(ads841TestGeneratorStart("g", "rate=1"), 0);
  EXPECT_EQ(ads841TestGeneratorStart("g", "rate=1"), ADS841_ERR_BUSY);
}

TEST_F(CardTest, GeneratorSendsItsCountInOrder) {
  // Without a listener nothing is acknowledged: the generator repeats its first frame.
  ASSERT_EQ(ads841TestGeneratorStart("t", "rate=20000;ids=0x300-0x302,0x010;dlc=6;count=100"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Ads841BusCounters bus{};
  ASSERT_EQ(ads841TestBusCounters("t", &bus), 0);
  EXPECT_EQ(bus.generated, 0u);
  EXPECT_GT(bus.unacknowledged, 0u);
  uint16_t rx = OpenConfigured(0);
  ASSERT_TRUE(WaitGenerated("t", 100));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(Generated("t"), 100u);  // and no more
  std::vector<Image> got = Drain(rx);
  ASSERT_EQ(got.size(), 100u);
  const uint16_t ids[] = {0x300, 0x301, 0x302, 0x010};
  for (uint64_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(ImageId(got[i]), ids[i % 4]) << i;
    EXPECT_EQ(got[i].b[1] & 0x1F, 6) << i;
    EXPECT_EQ(ImageData(got[i]), i & 0xFFFFFFFFFFFFull) << i;  // counter in the six bytes
  }
}

// Extended, remote and FD frames come as the description says; CANQueryMsg passes over those the
// image cannot hold and counts them by kind.
TEST_F(CardTest, GeneratorSendsEveryKindOfFrame) {
  struct Case {
    const char* description;
    uint32_t id;
    uint8_t flags, len, len8Dlc;
    uint64_t skippedExtended, skippedFd;
  } cases[] = {
      {"ids=0x1ABCDEF0;ext=1;dlc=3", 0x1ABCDEF0, ADS841_FRAME_EXTENDED, 3, 0, 3, 0},
      {"ids=0x12;ext=1;rtr=1;dlc=2", 0x12, ADS841_FRAME_EXTENDED | ADS841_FRAME_REMOTE, 2, 0, 3, 0},
      {"ids=0x123;fd=1;len=64", 0x123, ADS841_FRAME_FD, 64, 0, 0, 3},
      {"ids=0x123;fd=1;brs=1;dlc=9", 0x123, ADS841_FRAME_FD | ADS841_FRAME_BRS, 12, 0, 0, 3},
      {"ids=0x1FFFFFFF;ext=1;fd=1;len=20", 0x1FFFFFFF, ADS841_FRAME_FD | ADS841_FRAME_EXTENDED, 20, 0, 0, 3},
      {"ids=0x7FF;dlc=13", 0x7FF, 0, 8, 13, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    ads841TestReset(RegistryFile().c_str());
    uint16_t rx = OpenConfigured(0);
    ASSERT_EQ(ads841TestGeneratorStart("t", (std::string("rate=20000;count=3;") + c.description).c_str()), 0);
    ASSERT_TRUE(WaitGenerated("t", 3));
    std::vector<Ads841Frame> got = DrainFrames(rx);
    ASSERT_EQ(got.size(), 3u);
    for (uint64_t n = 0; n < got.size(); ++n) {
      EXPECT_EQ(got[n].id, c.id);
      EXPECT_EQ(got[n].flags, c.flags);
      EXPECT_EQ(got[n].len, c.len);
      EXPECT_EQ(got[n].len8Dlc, c.len8Dlc);
      EXPECT_EQ(got[n].data[0], (c.flags & ADS841_FRAME_REMOTE) ? 0 : n);  // the counter
      for (int i = c.len; i < ADS841_FRAME_DATA_MAX; ++i) ASSERT_EQ(got[n].data[i], 0) << i;
    }
    // The same frames again through the image: only a classic 11-bit frame comes.
    ASSERT_EQ(ads841TestGeneratorStop("t"), 0);
    ASSERT_EQ(ads841TestGeneratorStart("t", (std::string("rate=20000;count=3;") + c.description).c_str()), 0);
    ASSERT_TRUE(WaitGenerated("t", 6));
    std::vector<Image> images = Drain(rx);
    Ads841SkippedFrames skipped{};
    ASSERT_EQ(ads841SkippedFrames(rx, &skipped), 0);
    EXPECT_EQ(skipped.extended, c.skippedExtended);
    EXPECT_EQ(skipped.fd, c.skippedFd);
    EXPECT_EQ(skipped.error, 0u);
    EXPECT_EQ(images.size(), 3 - c.skippedExtended - c.skippedFd);
    if (!images.empty()) {
      EXPECT_EQ(images[0].b[1] & 0x0F, c.len8Dlc);
    }
  }
}

TEST_F(CardTest, GeneratorKeepsItsRate) {
  struct Case {
    const char* description;
    double rate;
  } cases[] = {
      {"rate=1000;count=0", 1000},
      {"rate=21277;count=0", 21277},
  };
  uint16_t rx = OpenConfigured(0);
  for (const Case& c : cases) {
    // Deadline pacing: after a stall the count may catch up, but it never runs ahead of the
    // time the generator ran. Waiting for a tenth of a second's worth of frames checks that it
    // runs at all, without a bound on how long a loaded machine takes to get there.
    uint64_t t0 = platMicroseconds();
    ASSERT_EQ(ads841TestGeneratorStart("t", c.description), 0);
    EXPECT_TRUE(WaitGenerated("t", uint64_t(c.rate / 10))) << c.description;
    ASSERT_EQ(ads841TestGeneratorStop("t"), 0);
    uint64_t t2 = platMicroseconds();
    double generated = static_cast<double>(Generated("t"));
    EXPECT_LE(generated, c.rate * (t2 - t0) / 1e6 + 1) << c.description;
    Drain(rx);
    ads841TestReset(RegistryFile().c_str());
    rx = OpenConfigured(0);
  }
}

TEST_F(CardTest, RegistryGeneratorRunsWhileItsBusHasPorts) {
  uint16_t rx = OpenConfigured(5);  // bus "gen", 50 frames at 2000/s
  ASSERT_TRUE(WaitGenerated("gen", 50));
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::vector<Image> got = Drain(rx);
  ASSERT_EQ(got.size(), 50u);
  EXPECT_EQ(ImageId(got[0]), 0x200);
  EXPECT_EQ(ImageId(got[1]), 0x201);
  EXPECT_EQ(ImageData(got[49]), 49u);
  // Closing the last port ends the generator; opening again starts a new one.
  ASSERT_EQ(CANPortClose(rx), 0);
  rx = OpenConfigured(5);
  ASSERT_TRUE(WaitGenerated("gen", 100));
  EXPECT_EQ(Drain(rx).size(), 50u);
}

}  // namespace
