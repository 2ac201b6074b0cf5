// Identifier statistics: figures and supervision verdicts from frames with chosen times, the
// changed-byte marks and the notch, the expected-periods file, and the receive path against
// generators of known identifiers and rates on the simulated bus.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include "ads841/msg_image.h"
#include "app/can/id_expect_file.h"
#include "app/can/id_stats.h"
#include "app/can/port.h"
#include "app/can/receive.h"
#include "plat/clock.h"
#include "tests/app/can/can_test_support.h"

namespace {

constexpr uint64_t kT0 = 1'700'000'000'000'000;
const uint8_t kBytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};

struct StatsFixture {
  IdStatsTable table;
  StatsFixture() { IdStatsReset(&table, false); }
  void Frame(uint16_t id, uint64_t t, const uint8_t* data = kBytes, uint8_t dlc = 8) {
    IdStatsFrame(&table, id, false, dlc, data, t, t);
  }
  IdFigures At(uint16_t id, uint64_t now) { return IdStatsFigures(table.ids[id], now); }
};

// A start-up burst, then frames 10 ms apart teach the period; then one interval of each kind.
TEST(IdStats, SupervisionVerdicts) {
  struct Case {
    const char* what;
    uint64_t intervalUs;  // after the learning frames
    IdState state;
    uint32_t late, early, missing;
  };
  const Case cases[] = {
      {"in time", 10'000, kIdOk, 0, 0, 0},
      {"jitter inside the tolerance", 14'000, kIdOk, 0, 0, 0},
      {"late", 16'000, kIdLate, 1, 0, 0},
      {"early", 4'000, kIdEarly, 0, 1, 0},
      {"back after a silence", 40'000, kIdOk, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StatsFixture f;
    uint64_t t = kT0;
    for (int i = 0; i < kIdLearnSkip; ++i) f.Frame(0x321, t + i);
    for (int i = 0; i <= kIdLearnIntervals; ++i, t += 10'000) f.Frame(0x321, t + 1'000);
    t += 1'000;
    EXPECT_EQ(f.table.ids[0x321].expectedUs, 10'000u);
    t = t - 10'000 + c.intervalUs;
    f.Frame(0x321, t);
    IdFigures fig = f.At(0x321, t);
    EXPECT_EQ(fig.state, c.state);
    EXPECT_EQ(f.table.ids[0x321].late, c.late);
    EXPECT_EQ(f.table.ids[0x321].early, c.early);
    EXPECT_EQ(fig.missing, c.missing);
    // The state holds until a frame comes in time; the counts stay.
    f.Frame(0x321, t + 10'000);
    EXPECT_EQ(f.At(0x321, t + 10'000).state, kIdOk);
    EXPECT_EQ(f.table.ids[0x321].late + f.table.ids[0x321].early + f.At(0x321, t + 10'000).missing,
              c.late + c.early + c.missing);
  }
}

TEST(IdStats, MissingAfterThreeSilentPeriods) {
  StatsFixture f;
  uint64_t t = kT0;
  for (int i = 0; i < 30; ++i, t += 20'000) f.Frame(0x7FF, t);
  uint64_t last = t - 20'000;
  EXPECT_EQ(f.At(0x7FF, last + 60'000).state, kIdOk);
  IdFigures gone = f.At(0x7FF, last + 60'001);
  EXPECT_EQ(gone.state, kIdMissing);
  EXPECT_EQ(gone.missing, 1u);
  EXPECT_NEAR(gone.rateHz, 50.0, 1e-9);
  EXPECT_NEAR(gone.periodMs, 20.0, 1e-9);
  EXPECT_EQ(f.At(0x100, last + 1'000'000).state, kIdOk);  // never seen: nothing expected
}

TEST(IdStats, PeriodJitterAndSetPeriods) {
  StatsFixture f;
  // Intervals 9, 11, 9, 11 ... ms: mean 10 ms, jitter 1 ms.
  uint64_t t = kT0;
  for (int i = 0; i < 41; ++i) {
    f.Frame(0x010, t);
    t += i % 2 ? 11'000 : 9'000;
  }
  IdFigures fig = f.At(0x010, t);
  EXPECT_NEAR(fig.periodMs, 10.0, 1e-9);
  EXPECT_NEAR(fig.rateHz, 100.0, 1e-9);
  EXPECT_NEAR(fig.jitterMs, 1.0, 1e-9);
  EXPECT_EQ(f.table.ids[0x010].count, 41u);
  // A set period judges from the next frame on and survives a reset that keeps set periods.
  IdStatsSetExpected(&f.table, 0x010, 25'000);
  f.Frame(0x010, t);
  EXPECT_EQ(f.At(0x010, t).state, kIdEarly);
  IdStatsReset(&f.table, true);
  EXPECT_EQ(f.table.ids[0x010].expectedUs, 25'000u);
  EXPECT_EQ(f.table.ids[0x010].count, 0u);
  IdStatsReset(&f.table, false);
  EXPECT_EQ(f.table.ids[0x010].expectedUs, 0u);
}

TEST(IdStats, ChangedBytesAndNotch) {
  StatsFixture f;
  uint8_t d[8] = {0x00, 0x10, 0, 0, 0, 0, 0, 0};
  f.Frame(0x200, kT0, d, 2);
  EXPECT_EQ(f.table.ids[0x200].changedUs[0], 0u);  // the first frame changes nothing
  d[0] = 0x01;
  f.Frame(0x200, kT0 + 1000, d, 2);
  EXPECT_EQ(f.table.ids[0x200].changedUs[0], kT0 + 1000);
  EXPECT_EQ(f.table.ids[0x200].changedBits[0], 0x01);
  EXPECT_EQ(f.table.ids[0x200].changedUs[1], 0u);
  // After the notch bit 0 of byte 0 may toggle unmarked; another bit is marked again.
  IdStatsNotch(&f.table);
  EXPECT_EQ(f.table.ids[0x200].changedUs[0], 0u);
  d[0] = 0x00;
  f.Frame(0x200, kT0 + 2000, d, 2);
  EXPECT_EQ(f.table.ids[0x200].changedUs[0], 0u);
  d[0] = 0x80;
  f.Frame(0x200, kT0 + 3000, d, 2);
  EXPECT_EQ(f.table.ids[0x200].changedUs[0], kT0 + 3000);
  // A shorter frame changes the bytes it no longer carries to 0.
  f.Frame(0x200, kT0 + 4000, d, 1);
  EXPECT_EQ(f.table.ids[0x200].changedUs[1], kT0 + 4000);
  EXPECT_EQ(f.table.ids[0x200].data[1], 0);
}

// ---- Expected-periods file ------------------------------------------------------------------

class ExpectFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/torvik_expectXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    unlink(Path().c_str());
    rmdir(dir_.c_str());
  }
  std::string Path() { return dir_ + "/periods.txt"; }
  void Write(const char* text) {
    FILE* f = fopen(Path().c_str(), "w");
    fputs(text, f);
    fclose(f);
  }
  std::string dir_;
};

TEST_F(ExpectFileTest, RoundTrip) {
  StatsFixture f;
  IdStatsSetExpected(&f.table, 0x100, 10'000);
  IdStatsSetExpected(&f.table, 0x7FF, 20'500);
  char error[200] = "";
  ASSERT_TRUE(IdExpectWrite(Path().c_str(), f.table, error, sizeof(error))) << error;
  IdExpectations e;
  ASSERT_TRUE(IdExpectRead(Path().c_str(), &e, error, sizeof(error))) << error;
  for (int id = 0; id < kIdCount; ++id) EXPECT_EQ(e.us[id], id == 0x100 ? 10'000u : id == 0x7FF ? 20'500u : 0u) << id;
  // Comments, blanks, 0x and a later line for the same identifier.
  Write("# periods\n\n  0x1a0\t5\n1A0 7.25\n");
  ASSERT_TRUE(IdExpectRead(Path().c_str(), &e, error, sizeof(error))) << error;
  EXPECT_EQ(e.us[0x1A0], 7'250u);
}

TEST_F(ExpectFileTest, BadLinesLoadNothing) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"100 10\n800 10\n", "line 2: identifier above 7FF"},
      {"100 10\n1000 10\n", "line 2: identifier: 1 to 3 hex digits, then the period"},
      {"100\n", "line 1: identifier: 1 to 3 hex digits, then the period"},
      {"100 ten\n", "line 1: period: a number of milliseconds"},
      {"100 0\n", "line 1: period out of range (above 0, at most 3600000 ms)"},
      {"100 -5\n", "line 1: period out of range (above 0, at most 3600000 ms)"},
      {"100 5 6\n", "line 1: unexpected text after the period"},
  };
  for (const auto& c : cases) {
    Write(c.text);
    IdExpectations e;
    e.us[0x100] = 42;
    char error[200] = "";
    EXPECT_FALSE(IdExpectRead(Path().c_str(), &e, error, sizeof(error))) << c.text;
    EXPECT_STREQ(error, c.error);
    EXPECT_EQ(e.us[0x100], 42u) << c.text;
  }
  IdExpectations e;
  char error[200] = "";
  EXPECT_FALSE(IdExpectRead((dir_ + "/none").c_str(), &e, error, sizeof(error)));
  EXPECT_NE(strstr(error, "No such file"), nullptr) << error;
}

// ---- The receive path on the simulated bus --------------------------------------------------

const char kBus[] = "six";

class IdStatsBusTest : public CanTest {
 protected:
  void SetUp() override {
    CanTest::SetUp();
    UseRegistry("enum_six.reg");
    port = new CanPort{};
    ASSERT_EQ(CanPortInit(port, 0), 1);
    ASSERT_EQ(CanReceiveStart(port), 1);
  }
  void TearDown() override {
    ads841TestGeneratorStop(kBus);
    CanPortDestroy(port);
    delete port;
    CanTest::TearDown();
  }
  IdStatsTable* Snapshot() {
    CanIdStatsCopy(port->receive.stats.get(), &copy);
    return &copy;
  }
  uint64_t Frames() { return Snapshot()->frames; }
  IdState StateNow(uint16_t id) {
    IdStatsTable* s = Snapshot();
    return IdStatsFigures(s->ids[id], IdStatsNow(*s, platMicroseconds())).state;
  }
  CanPort* port = nullptr;
  IdStatsTable copy;
};

// 16 identifiers in turn at 1,600 frames/s: each comes 100 times a second.
TEST_F(IdStatsBusTest, CountsRatesAndLoadOfAGenerator) {
  const uint64_t total = 4800;
  ASSERT_EQ(ads841TestGeneratorStart(kBus, "rate=1600;ids=0x100-0x10F;data=A55A0FF0;dlc=4;count=4800"), 0);
  ASSERT_TRUE(WaitFor([&] { return Frames() == total; }, 10000)) << Frames();
  IdStatsTable* s = Snapshot();
  const uint8_t data[4] = {0xA5, 0x5A, 0x0F, 0xF0};
  for (int id = 0; id < kIdCount; ++id) {
    const IdStat& st = s->ids[id];
    if (id < 0x100 || id > 0x10F) {
      EXPECT_EQ(st.count, 0u) << id;
      continue;
    }
    EXPECT_EQ(st.count, total / 16) << id;
    EXPECT_EQ(st.dlc, 4);
    EXPECT_EQ(memcmp(st.data, data, 4), 0);
    IdFigures fig = IdStatsFigures(st, st.lastUs);
    EXPECT_NEAR(fig.rateHz, 100.0, 1.0) << id;
    EXPECT_NEAR(fig.periodMs, 10.0, 0.1) << id;
  }
  // Load over the last whole second of the run against the exact stuffed length of each
  // identifier's frame, worked out by the model of bus_load_test.
  uint64_t end = s->lastFrameUs;
  BusLoadFigures load = IdStatsLoad(*s, end - end % kBusSlotUs, 250000);
  double bitsPerRound = 0;
  for (uint16_t id = 0x100; id <= 0x10F; ++id) bitsPerRound += CanFrameWireBits(id, false, 4, data);
  EXPECT_NEAR(load.framesPerSecond, 1600, 16);
  EXPECT_NEAR(load.loadPercent, 100.0 * bitsPerRound * 100 / 250000, 0.01 * 100.0 * bitsPerRound * 100 / 250000);
  EXPECT_GE(load.peakPercent, load.loadPercent);
}

TEST_F(IdStatsBusTest, SourceThatStopsGoesMissing) {
  ASSERT_EQ(ads841TestGeneratorStart(kBus, "rate=50;ids=0x222;count=30"), 0);
  ASSERT_TRUE(WaitFor([&] { return Frames() == 30; }, 5000));
  EXPECT_EQ(StateNow(0x222), kIdOk);
  uint64_t stopped = platMicroseconds();
  ASSERT_TRUE(WaitFor([&] { return StateNow(0x222) == kIdMissing; }, 2000));
  // Three periods of 20 ms, with the receive thread's poll as slack.
  double after = (platMicroseconds() - stopped) / 1000.0;
  EXPECT_GE(after, 35.0);
  EXPECT_LE(after, 200.0);
}

// Learned at 40 ms, then sent every 16.7 ms: below half the period.
TEST_F(IdStatsBusTest, FasterThanHalfThePeriodIsEarly) {
  ASSERT_EQ(ads841TestGeneratorStart(kBus, "rate=25;ids=0x333;count=26"), 0);
  ASSERT_TRUE(WaitFor([&] { return Frames() == 26; }, 5000));
  EXPECT_NEAR(Snapshot()->ids[0x333].expectedUs, 40'000, 2'000);
  ads841TestGeneratorStop(kBus);
  ASSERT_EQ(ads841TestGeneratorStart(kBus, "rate=60;ids=0x333;count=5"), 0);
  ASSERT_TRUE(WaitFor([&] { return Frames() == 31; }, 5000));
  EXPECT_EQ(StateNow(0x333), kIdEarly);
  EXPECT_GE(Snapshot()->ids[0x333].early, 3u);
}

// A source whose intervals wander by up to 15 % of its period stays ok (the rest of the
// tolerance absorbs a loaded machine's late wake-ups).
TEST_F(IdStatsBusTest, JitterInsideTheToleranceStaysOk) {
  std::mt19937 rng(26);
  std::uniform_int_distribution<int> wander(-15, 15);
  MsgFields m{};
  m.id = 0x444;
  m.dlc = 1;
  uint8_t image[ADS841_MSG_SIZE];
  for (int i = 0; i < 36; ++i) {
    m.data[0] = (uint8_t)i;
    MsgImagePack(m, image);
    ASSERT_EQ(ads841TestInject(kBus, image, 0x01, 0x1C), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100 + wander(rng)));
  }
  ASSERT_TRUE(WaitFor([&] { return Frames() == 36; }, 2000));
  const IdStat& st = Snapshot()->ids[0x444];
  EXPECT_EQ(st.late + st.early, 0u);
  EXPECT_EQ(StateNow(0x444), kIdOk);
  EXPECT_GT(IdStatsFigures(st, st.lastUs).jitterMs, 0.5);
}

}  // namespace
