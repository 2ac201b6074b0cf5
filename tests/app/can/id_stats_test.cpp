// Identifier statistics: figures and supervision verdicts from frames with chosen times, the
// changed-byte marks and the notch, the expected-periods file, and the receive path against
// generators of known identifiers and rates on the simulated bus.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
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
  std::unique_ptr<IdStatsTable> owned{new IdStatsTable};  // too big for a stack
  IdStatsTable& table = *owned;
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
      {"back after a silence: late, counted as the silence", 40'000, kIdLate, 0, 0, 1},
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

// 29-bit and FD identifiers are rows of their own, keyed by identifier and kind: 10,000
// distinct 29-bit identifiers (neighbours and scattered ones) are all counted exactly, the same
// number as an 11-bit, a 29-bit and an FD identifier gives three rows, an FD row keeps all its
// bytes, and what finds the table full is counted, never put into another row.
TEST(IdStats, EveryIdentifierByKind) {
  StatsFixture f;
  auto frame = [](uint32_t id, uint8_t flags, uint8_t len, uint64_t t) {
    Ads841Frame x{};
    x.id = id;
    x.flags = flags;
    x.len = len;
    x.timeUs = t;
    for (int i = 0; i < len; ++i) x.data[i] = uint8_t(id + i);
    return x;
  };
  uint64_t t = kT0;
  auto feed = [&](uint32_t id, uint8_t flags, uint8_t len) {
    t += 10;
    IdStatsFrameOf(&f.table, frame(id, flags, len, t), t);
  };
  std::mt19937 random(7);
  std::vector<uint32_t> ids;
  for (uint32_t i = 0; i < 5000; ++i) ids.push_back(0x18FF0000 + i);
  while (ids.size() < 10000) ids.push_back(random() & ADS841_ID_EXTENDED_MAX);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  ASSERT_GE(ids.size(), 9990u);
  for (int round = 0; round < 3; ++round)
    for (uint32_t id : ids) feed(id, ADS841_FRAME_EXTENDED, 2);
  ASSERT_EQ(f.table.otherCount, ids.size());
  for (uint32_t i = 0; i < f.table.otherCount; ++i) {
    const IdOther& o = f.table.others[i];
    ASSERT_EQ(o.kind, kIdKindExtended);
    ASSERT_EQ(o.id, ids[i]);  // in the order they first came
    ASSERT_EQ(o.stat.count, 3u) << std::hex << o.id;
    ASSERT_EQ(o.stat.data[1], uint8_t(o.id + 1));
  }
  EXPECT_EQ(f.table.frames, 3 * ids.size());
  EXPECT_EQ(f.table.othersLost, 0u);

  feed(0x123, 0, 1);
  feed(0x123, ADS841_FRAME_FD | ADS841_FRAME_BRS, 64);
  feed(0x123, ADS841_FRAME_EXTENDED | ADS841_FRAME_FD, 12);
  feed(0x4, ADS841_FRAME_ERROR, 8);  // no identifier
  EXPECT_EQ(f.table.ids[0x123].count, 1u);
  const IdOther& fd = f.table.others[f.table.otherCount - 2];
  EXPECT_EQ(fd.id, 0x123u);
  EXPECT_EQ(fd.kind, kIdKindFd);
  EXPECT_EQ(fd.len, 64);
  EXPECT_EQ(fd.fdData[63], uint8_t(0x123 + 63));
  EXPECT_EQ(f.table.others[f.table.otherCount - 1].kind, kIdKindFdExtended);
  EXPECT_EQ(f.table.others[f.table.otherCount - 1].len, 12);

  // A copy holds the rows in use; a reset empties the table.
  std::unique_ptr<CanIdStats> port = CanIdStatsCreate();
  memcpy((void*)&port->table, (const void*)&f.table, sizeof f.table);
  std::unique_ptr<IdStatsTable> copy(new IdStatsTable);
  CanIdStatsCopy(port.get(), copy.get());
  EXPECT_EQ(copy->otherCount, f.table.otherCount);
  EXPECT_EQ(memcmp(&copy->others[0], &f.table.others[0], f.table.otherCount * sizeof(IdOther)), 0);

  for (uint32_t id = 0; f.table.otherCount < kIdOthersMax; ++id)
    feed(id, ADS841_FRAME_FD, 8);
  feed(0x1FFFFFFE, ADS841_FRAME_EXTENDED, 0);
  feed(ids[0], ADS841_FRAME_EXTENDED, 2);  // still has its row
  EXPECT_EQ(f.table.othersLost, 1u);
  EXPECT_EQ(f.table.others[0].stat.count, 4u);
  IdStatsReset(&f.table, true);
  EXPECT_EQ(f.table.otherCount, 0u);
  feed(ids[0], ADS841_FRAME_EXTENDED, 2);
  EXPECT_EQ(f.table.otherCount, 1u);
  EXPECT_EQ(f.table.others[0].stat.count, 1u);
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
      {"100 10\n1000 10\n", "line 2: identifier: 1 to 3 hex digits, or 8 for 29 bits, then the period"},
      {"100 10\n0123456 10\n", "line 2: identifier: 1 to 3 hex digits, or 8 for 29 bits, then the period"},
      {"100 10\n012345678 10\n", "line 2: identifier: 1 to 3 hex digits, or 8 for 29 bits, then the period"},
      {"100 10\n20000000 10\n", "line 2: identifier above 1FFFFFFF"},
      {"100\n", "line 1: identifier: 1 to 3 hex digits, or 8 for 29 bits, then the period"},
      {"100 ten\n", "line 1: period: a number of milliseconds"},
      {"100 0\n", "line 1: period out of range (0.001 to 3600000 ms)"},
      {"100 -5\n", "line 1: period out of range (0.001 to 3600000 ms)"},
      {"100 1e-9\n", "line 1: period out of range (0.001 to 3600000 ms)"},
      {"100 3600000.01\n", "line 1: period out of range (0.001 to 3600000 ms)"},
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
    EXPECT_TRUE(e.extended.empty()) << c.text;
  }
  IdExpectations e;
  char error[200] = "";
  EXPECT_FALSE(IdExpectRead((dir_ + "/none").c_str(), &e, error, sizeof(error)));
  EXPECT_NE(strstr(error, "No such file"), nullptr) << error;
}

// 29-bit identifiers as 8 hex digits beside the 11-bit ones: written, read back, applied to the
// hash table's entries; a period from the database is not written; a file of 11-bit lines
// only (as older versions wrote) still reads.
TEST_F(ExpectFileTest, ExtendedIdentifiersRoundTrip) {
  StatsFixture f;
  IdStatsSetExpected(&f.table, 0x100, 10'000);
  ASSERT_TRUE(IdStatsSetExpectedOf(&f.table, 0x18FEF100, kIdKindExtended, 100'000, kIdExpectSet));
  ASSERT_TRUE(IdStatsSetExpectedOf(&f.table, 0x00000123, kIdKindExtended, 5'000, kIdExpectSet));
  ASSERT_TRUE(IdStatsSetExpectedOf(&f.table, 0x0CF00400, kIdKindExtended, 20'000, kIdExpectDatabase));
  ASSERT_TRUE(IdStatsSetExpectedOf(&f.table, 0x200, kIdKindFd, 7'000, kIdExpectSet));  // FD: the window's only
  EXPECT_FALSE(IdStatsSetExpectedOf(&f.table, 0x800, kIdKindClassic, 1'000, kIdExpectSet));
  EXPECT_FALSE(IdStatsSetExpectedOf(&f.table, 0x20000000, kIdKindExtended, 1'000, kIdExpectSet));
  char error[200] = "";
  ASSERT_TRUE(IdExpectWrite(Path().c_str(), f.table, error, sizeof(error))) << error;
  std::string text;
  {
    FILE* in = fopen(Path().c_str(), "r");
    char line[100];
    while (fgets(line, sizeof line, in)) text += line;
    fclose(in);
  }
  EXPECT_EQ(text, "# torvik expected periods: ID PERIOD_MS\n100 10.000\n00000123 5.000\n18FEF100 100.000\n");

  // Read back into a fresh table, over a 29-bit period set before that the file does not name.
  StatsFixture g;
  ASSERT_TRUE(IdStatsSetExpectedOf(&g.table, 0x1ABCDEF0, kIdKindExtended, 9'000, kIdExpectSet));
  IdExpectations e{};
  ASSERT_TRUE(IdExpectRead(Path().c_str(), &e, error, sizeof(error))) << error;
  IdExpectApply(e, &g.table);
  const struct {
    uint32_t id;
    uint32_t us;
  } after[] = {{0x00000123, 5'000}, {0x18FEF100, 100'000}, {0x1ABCDEF0, 0}, {0x0CF00400, 0}};
  for (const auto& a : after) {
    const IdStat* s = IdStatsFind(g.table, a.id, kIdKindExtended);
    EXPECT_EQ(s ? s->expectedUs : 0u, a.us) << std::hex << a.id;
    if (s) {
      EXPECT_EQ(s->count, 0u);
    }
  }
  EXPECT_EQ(g.table.ids[0x100].expectedUs, 10'000u);
  // Supervised from its first frames: no learning, late after 1.5 periods.
  for (int i = 0; i < 3; ++i) {
    Ads841Frame x{};
    x.id = 0x18FEF100;
    x.flags = ADS841_FRAME_EXTENDED;
    x.len = 1;
    x.timeUs = kT0 + (i == 2 ? 360'000 : i * 100'000);
    IdStatsFrameOf(&g.table, x, x.timeUs);
  }
  const IdStat* s = IdStatsFind(g.table, 0x18FEF100, kIdKindExtended);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->late, 1u);
  EXPECT_EQ(IdStatsState(*s, kT0 + 360'000), kIdLate);
  EXPECT_EQ(IdStatsState(*s, kT0 + 360'000 + 301'000), kIdMissing);

  // A later line for the same identifier wins; 0x and lower case are read.
  Write("# old file\n100 10\n0x18fef100 50\n18FEF100 60\n7FF 1\n");
  ASSERT_TRUE(IdExpectRead(Path().c_str(), &e, error, sizeof(error))) << error;
  ASSERT_EQ(e.extended.size(), 1u);
  EXPECT_EQ(e.extended[0].us, 60'000u);
  EXPECT_EQ(e.us[0x7FF], 1'000u);
  Write("# torvik expected periods: ID PERIOD_MS\n100 10.000\n1A0 20.500\n");
  ASSERT_TRUE(IdExpectRead(Path().c_str(), &e, error, sizeof(error))) << error;
  EXPECT_TRUE(e.extended.empty());
  EXPECT_EQ(e.us[0x1A0], 20'500u);
}

// A reset keeps the set periods of every kind and lets learned and database ones go; the hash
// table keeps only the entries that carry one, findable again.
TEST(IdStats, ResetKeepsSetPeriodsOfEveryKind) {
  StatsFixture f;
  for (uint32_t id = 0; id < 100; ++id) {
    Ads841Frame x{};
    x.id = 0x1000 + id;
    x.flags = ADS841_FRAME_EXTENDED;
    x.timeUs = kT0 + id;
    IdStatsFrameOf(&f.table, x, x.timeUs);
  }
  ASSERT_TRUE(IdStatsSetExpectedOf(&f.table, 0x1050, kIdKindExtended, 10'000, kIdExpectSet));
  ASSERT_TRUE(IdStatsSetExpectedOf(&f.table, 0x1060, kIdKindExtended, 10'000, kIdExpectDatabase));
  ASSERT_TRUE(IdStatsSetExpectedOf(&f.table, 0x123, kIdKindFd, 3'000, kIdExpectSet));
  ASSERT_TRUE(IdStatsSetExpectedOf(&f.table, 0x300, kIdKindClassic, 4'000, kIdExpectDatabase));
  IdStatsReset(&f.table, true);
  EXPECT_EQ(f.table.otherCount, 2u);
  ASSERT_NE(IdStatsFind(f.table, 0x1050, kIdKindExtended), nullptr);
  EXPECT_EQ(IdStatsFind(f.table, 0x1050, kIdKindExtended)->expectedUs, 10'000u);
  EXPECT_EQ(IdStatsFind(f.table, 0x1050, kIdKindExtended)->count, 0u);
  EXPECT_EQ(IdStatsFind(f.table, 0x123, kIdKindFd)->expectedUs, 3'000u);
  EXPECT_EQ(IdStatsFind(f.table, 0x1060, kIdKindExtended), nullptr);
  EXPECT_EQ(IdStatsFind(f.table, 0x123, kIdKindExtended), nullptr);
  EXPECT_EQ(f.table.ids[0x300].expectedUs, 0u);
  IdStatsReset(&f.table, false);
  EXPECT_EQ(f.table.otherCount, 0u);
  EXPECT_EQ(IdStatsFind(f.table, 0x1050, kIdKindExtended), nullptr);
}

// Typed periods and the file share one range: what one refuses the other refuses too.
TEST_F(ExpectFileTest, TypedAndFilePeriodsShareOneRange) {
  const struct {
    const char* text;
    bool ok;
    uint32_t us;
  } cases[] = {{"0.0001", false, 0}, {"1e-9", false, 0},      {"0.001", true, 1},
               {"7.25", true, 7'250}, {"3600000", true, kIdExpectedMaxUs}, {"3600000.5", false, 0}};
  for (const auto& c : cases) {
    uint32_t us = 0;
    EXPECT_EQ(IdStatsExpectedFromMs(atof(c.text), &us), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(us, c.us) << c.text;
    }
    Write((std::string("100 ") + c.text + "\n").c_str());
    IdExpectations e{};
    char error[200] = "";
    EXPECT_EQ(IdExpectRead(Path().c_str(), &e, error, sizeof(error)), c.ok) << c.text << ": " << error;
    if (c.ok) {
      EXPECT_EQ(e.us[0x100], c.us) << c.text;
    }
  }
}

// A loaded file replaces the periods set before; learned periods of identifiers it does not
// name stay.
TEST_F(ExpectFileTest, ApplyReplacesThePeriodsSetBefore) {
  StatsFixture f;
  IdStatsSetExpected(&f.table, 0x100, 10'000);  // set, and in the new file
  IdStatsSetExpected(&f.table, 0x200, 20'000);  // set, not in the new file
  for (int i = 0; i <= kIdLearnSkip + kIdLearnIntervals; ++i) f.Frame(0x300, kT0 + i * 5'000ull);
  ASSERT_EQ(f.table.ids[0x300].expectedUs, 5'000u);  // learned
  Write("100 30\n400 40\n");
  IdExpectations e{};
  char error[200] = "";
  ASSERT_TRUE(IdExpectRead(Path().c_str(), &e, error, sizeof(error))) << error;
  IdExpectApply(e, &f.table);
  const struct {
    uint16_t id;
    uint32_t us;
    bool set;
  } after[] = {{0x100, 30'000, true}, {0x200, 0, false}, {0x300, 5'000, false}, {0x400, 40'000, true}};
  for (const auto& a : after) {
    EXPECT_EQ(f.table.ids[a.id].expectedUs, a.us) << std::hex << a.id;
    EXPECT_EQ(f.table.ids[a.id].expectedSet != 0, a.set) << std::hex << a.id;
  }
}

// ---- The receive path on the simulated bus --------------------------------------------------

const char kBus[] = "six";

class IdStatsBusTest : public ReceivingPortTest {
 protected:
  void TearDown() override {
    ads841TestGeneratorStop(kBus);
    ReceivingPortTest::TearDown();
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
  IdStatsTable copy;
};

// The frames as the receive thread passed them on: bus time and identifier.
constexpr size_t kDeliveredMax = 8192;
struct Delivered {
  uint64_t timeUs[kDeliveredMax];
  uint16_t id[kDeliveredMax];
  size_t n;
};

void NoteDelivered(CanPort*, const CanFrame* m, void* user) {
  Delivered* d = static_cast<Delivered*>(user);
  if (d->n == kDeliveredMax) return;
  d->timeUs[d->n] = m->frame.timeUs;
  d->id[d->n++] = (uint16_t)m->frame.id;
}

// 16 identifiers in turn at 1,600 frames/s: each comes 100 times a second. The counts are
// exact; the rates and periods agree within 1 % with those of the frames as delivered, and the
// load of the last whole second is that of the frames delivered in it. Against the
// generator's nominal rate the figures may differ by what a loaded machine's late wake-ups
// shift frames (the generator stamps a frame when it sends it, and catches up after a delay).
TEST_F(IdStatsBusTest, CountsRatesAndLoadOfAGenerator) {
  const uint64_t total = 4800;
  static Delivered delivered;
  delivered = Delivered{};
  CanReceiveJoin(port);
  CanReceiveAddConsumer(port, NoteDelivered, &delivered);
  ASSERT_EQ(CanReceiveStart(port), 1);
  ASSERT_EQ(ads841TestGeneratorStart(kBus, "rate=1600;ids=0x100-0x10F;data=A55A0FF0;dlc=4;count=4800"), 0);
  ASSERT_TRUE(WaitFor([&] { return Frames() == total; }, 10000)) << Frames();
  CanReceiveJoin(port);  // the consumer's records are complete and ours to read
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
    uint64_t firstUs = 0, lastUs = 0, count = 0;
    for (size_t i = 0; i < delivered.n; ++i)
      if (delivered.id[i] == id) {
        if (!count++) firstUs = delivered.timeUs[i];
        lastUs = delivered.timeUs[i];
      }
    ASSERT_EQ(count, total / 16) << id;
    const double periodMs = (double)(lastUs - firstUs) / (total / 16 - 1) / 1000.0;
    IdFigures fig = IdStatsFigures(st, st.lastUs);
    EXPECT_NEAR(fig.periodMs, periodMs, 0.01 * periodMs) << id;
    EXPECT_NEAR(fig.rateHz, 1000.0 / periodMs, 0.01 * 1000.0 / periodMs) << id;
    EXPECT_NEAR(fig.rateHz, 100.0, 5.0) << id;
  }
  // Load over the last whole second of the run: the frames delivered in it, each with its
  // exact stuffed length (bus_load_test holds that against frames of known length).
  const uint64_t to = s->lastFrameUs - s->lastFrameUs % kBusSlotUs, from = to - 1000000;
  uint32_t frames = 0;
  double bits = 0;
  for (size_t i = 0; i < delivered.n; ++i)
    if (delivered.timeUs[i] >= from && delivered.timeUs[i] < to) {
      ++frames;
      bits += CanFrameWireBits(delivered.id[i], false, 4, data);
    }
  BusLoadFigures load = IdStatsLoad(*s, to, 250000);
  EXPECT_EQ(load.framesPerSecond, frames);
  EXPECT_NEAR(load.loadPercent, 100.0 * bits / 250000, 1e-9);
  EXPECT_NEAR(frames, 1600, 160);
  EXPECT_GE(load.peakPercent, load.loadPercent);
}

// What the card queued while Receive was off, more than its queue holds, reaches the ring but
// not the statistics, and the frames it dropped meanwhile are not the new run's overruns: the
// figures start with the first frame received after the switch. Clear starts the overruns
// afresh too.
TEST_F(IdStatsBusTest, StatisticsStartWithTheFirstFrameAfterTheSwitch) {
  CanReceiveJoin(port);
  constexpr uint64_t kDropped = 10;
  constexpr uint64_t kQueueDepth = 4096;  // the simulated card's receive queue
  auto inject = [&](uint16_t id, int n, int gapMs) {
    MsgFields m{};
    m.id = id;
    m.dlc = 1;
    uint8_t image[ADS841_MSG_SIZE];
    for (int i = 0; i < n; ++i) {
      m.data[0] = (uint8_t)i;
      MsgImagePack(m, image);
      ASSERT_EQ(ads841TestInject(kBus, image, 0x01, 0x1C), 0);
      if (gapMs) std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
    }
  };
  auto taken = [&] {
    Ads841PortCounters c{};
    ads841TestPortCounters((uint16_t)port->cardPort, &c);
    return c.taken;
  };
  auto overruns = [&] {
    uint64_t n = ~0ull;
    EXPECT_TRUE(CanReceiveStatsOverruns(port, *Snapshot(), &n));
    return n;
  };
  inject(0x120, (int)(kQueueDepth + kDropped), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(CanReceiveStart(port), 1);
  ASSERT_TRUE(WaitFor([&] { return taken() >= kQueueDepth; }, 5000)) << taken();
  EXPECT_EQ(Frames(), 0u);
  EXPECT_EQ(overruns(), 0u);
  inject(0x120, 5, 20);
  ASSERT_TRUE(WaitFor([&] { return Frames() == 5; }, 2000)) << Frames();
  const IdStat& st = Snapshot()->ids[0x120];
  EXPECT_EQ(st.count, 5u);
  EXPECT_NEAR(IdStatsFigures(st, st.lastUs).periodMs, 20.0, 10.0);
  CanFrame ring[kCanRingSize];
  CanRingCopy(port, ring);
  EXPECT_EQ(ring[kCanRingSize - 1].number, kQueueDepth + 5);  // the ring had the queue as well

  // Dropped while running; Clear starts them afresh.
  CanReceiveJoin(port);
  inject(0x121, (int)(kQueueDepth + kDropped), 0);
  ASSERT_EQ(CanReceiveStart(port), 1);
  ASSERT_TRUE(WaitFor([&] { return taken() >= 2 * kQueueDepth + 5; }, 5000));
  EXPECT_EQ(overruns(), 0u);
  CanReceiveStop(port);
  inject(0x121, (int)(kQueueDepth + kDropped), 0);
  EXPECT_EQ(overruns(), kDropped);
  CanReceiveStatsRestart(port);
  EXPECT_EQ(overruns(), 0u);
}

TEST_F(IdStatsBusTest, SourceThatStopsGoesMissing) {
  ASSERT_EQ(ads841TestGeneratorStart(kBus, "rate=50;ids=0x222;count=30"), 0);
  ASSERT_TRUE(WaitFor([&] { return Frames() == 30; }, 5000));
  // Counted from the last frame's delivery (the card's own stamp): three periods of 20 ms at
  // the least; at the most, with the receive thread's poll and this thread's wake-ups as slack.
  uint64_t delivered[30] = {};
  ASSERT_EQ(ads841TestTakeDeliveryTimes((uint16_t)port->cardPort, delivered, 30), 30u);
  const uint64_t stopped = delivered[29];
  ASSERT_TRUE(WaitFor([&] { return StateNow(0x222) == kIdMissing; }, 2000));
  double after = (platMicroseconds() - stopped) / 1000.0;
  EXPECT_GE(after, 50.0);
  EXPECT_LE(after, 500.0);
}

// Learned at 40 ms, then sent every 2.5 ms: far below half the period, so that only a wake-up
// late by 17.5 ms could make an interval look in time. (The learned period is the mean of 16
// intervals; late wake-ups at its ends move it by a sixteenth of their delay.)
TEST_F(IdStatsBusTest, FasterThanHalfThePeriodIsEarly) {
  ASSERT_EQ(ads841TestGeneratorStart(kBus, "rate=25;ids=0x333;count=26"), 0);
  ASSERT_TRUE(WaitFor([&] { return Frames() == 26; }, 5000));
  EXPECT_NEAR(Snapshot()->ids[0x333].expectedUs, 40'000, 4'000);
  ads841TestGeneratorStop(kBus);
  ASSERT_EQ(ads841TestGeneratorStart(kBus, "rate=400;ids=0x333;count=5"), 0);
  ASSERT_TRUE(WaitFor([&] { return Frames() == 31; }, 5000));
  EXPECT_EQ(StateNow(0x333), kIdEarly);
  EXPECT_GE(Snapshot()->ids[0x333].early, 3u);
}

// A source whose intervals wander by up to 10 % of its 200 ms period stays ok. It sends on
// deadlines, so a late wake-up shortens the next interval instead of delaying every later
// frame: the rest of the tolerance, 80 ms either way, absorbs most of a loaded machine's late
// wake-ups. A run whose intervals as sent left the tolerance anyway (a stall of this thread)
// proves nothing, so the source is tried again, as the next identifier, up to three times. The
// period is set, so that the verdicts start with the second frame.
TEST_F(IdStatsBusTest, JitterInsideTheToleranceStaysOk) {
  constexpr int kFrames = 16;
  constexpr int64_t kInsideMs[2] = {100 + 5, 300 - 5};  // the tolerance, less the sending's own slack
  std::mt19937 rng(26);
  std::uniform_int_distribution<int> wander(-20, 20);
  std::string sent;  // the intervals as sent, in ms
  uint16_t id = 0x443;
  for (int attempt = 0; attempt < 3; ++attempt) {
    ++id;
    {
      std::lock_guard<std::mutex> guard(port->receive.stats->lock);
      IdStatsSetExpected(&port->receive.stats->table, id, 200'000);
    }
    const uint64_t before = Frames();
    MsgFields m{};
    m.id = id;
    m.dlc = 1;
    uint8_t image[ADS841_MSG_SIZE];
    sent.clear();
    bool inside = true;
    auto due = std::chrono::steady_clock::now(), last = due;
    for (int i = 0; i < kFrames; ++i) {
      m.data[0] = (uint8_t)i;
      MsgImagePack(m, image);
      ASSERT_EQ(ads841TestInject(kBus, image, 0x01, 0x1C), 0);
      const auto now = std::chrono::steady_clock::now();
      const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
      if (i) {
        sent += std::to_string(ms) + " ";
        inside = inside && ms >= kInsideMs[0] && ms <= kInsideMs[1];
      }
      last = now;
      due += std::chrono::milliseconds(200 + wander(rng));
      std::this_thread::sleep_until(due);
    }
    ASSERT_TRUE(WaitFor([&] { return Frames() == before + kFrames; }, 2000));
    if (inside) break;
  }
  const IdStat& st = Snapshot()->ids[id];
  EXPECT_EQ(st.expectedUs, 200'000u);
  EXPECT_EQ(st.late + st.early, 0u) << "intervals sent: " << sent;
  EXPECT_EQ(StateNow(id), kIdOk);
  EXPECT_GT(IdStatsFigures(st, st.lastUs).jitterMs, 0.5);
}

}  // namespace
