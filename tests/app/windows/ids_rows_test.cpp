// The identifiers window's rows: every kind in one order, kept up to date by merging what came
// since the last update; and the expected periods a database gives them against typed ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>

#include "app/can/id_stats.h"
#include "app/dbc/dbc_reader.h"
#include "app/windows/ids_rows.h"

namespace {

constexpr uint64_t kT0 = 1'700'000'000'000'000;

struct Table {
  std::unique_ptr<IdStatsTable> owned{new IdStatsTable};  // too big for a stack
  IdStatsTable& t = *owned;
  uint64_t time = kT0;
  Table() { IdStatsReset(&t, false); }
  void Frame(uint32_t id, uint8_t kind) {
    Ads841Frame x{};
    x.id = id;
    x.flags = (uint8_t)(((kind & kIdKindExtended) ? ADS841_FRAME_EXTENDED : 0) | ((kind & kIdKindFd) ? ADS841_FRAME_FD : 0));
    x.len = (kind & kIdKindFd) ? 64 : 8;
    x.timeUs = time += 100;
    IdStatsFrameOf(&t, x, x.timeUs);
  }
};

// The rows as (kind, identifier) keys, checked against the entries they name.
std::vector<uint64_t> Keys(const IdsRowList& list, const IdStatsTable& t) {
  std::vector<uint64_t> keys;
  for (const IdsRow& r : list.rows) {
    if (IdsRowKind(r) == kIdKindClassic) {
      EXPECT_EQ(r.entry, IdsRowId(r));
    } else {
      EXPECT_EQ(t.others[r.entry].id, IdsRowId(r));
      EXPECT_EQ(t.others[r.entry].kind, IdsRowKind(r));
    }
    EXPECT_GT(IdsRowStat(t, r).count, 0u);
    keys.push_back(r.key);
  }
  return keys;
}

// Identifiers of every kind arrive in random order over many updates (the same number in
// several kinds among them): after each update the rows are exactly those seen, ordered by kind
// then identifier, and the update reports the new ones. A reset lists afresh; an entry made
// for a set period gets its row with its first frame.
TEST(IdsRows, EveryKindInOrderMergedAsTheyCome) {
  Table table;
  IdsRowList list;
  std::mt19937 random(11);
  std::set<uint64_t> seen;
  const uint8_t kinds[] = {kIdKindClassic, kIdKindExtended, kIdKindFd, kIdKindFdExtended};
  for (int update = 0; update < 60; ++update) {
    size_t added = 0;
    const int frames = update % 7 == 3 ? 0 : 1 + (int)(random() % 300);  // now and then nothing new
    for (int i = 0; i < frames; ++i) {
      const uint8_t kind = kinds[random() % 4];
      const uint32_t id = random() % 3 == 0 ? 0x123 : (kind & kIdKindExtended) ? (random() & ADS841_ID_EXTENDED_MAX) : random() % kIdCount;
      table.Frame(id, kind);
      added += seen.insert(IdsRowKey(id, kind)).second;
    }
    ASSERT_EQ(IdsRowsUpdate(&list, table.t), added) << "update " << update;
    ASSERT_EQ(Keys(list, table.t), std::vector<uint64_t>(seen.begin(), seen.end())) << "update " << update;
  }
  ASSERT_GT(seen.size(), 4000u);
  // Classic 7FF before 29-bit 00000000 before FD 000.
  const std::vector<uint64_t> keys = Keys(list, table.t);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(IdsRowKind(list.rows.front()), kIdKindClassic);
  EXPECT_EQ(IdsRowKind(list.rows.back()), kIdKindFdExtended);

  // A reset: the same number of frames again, of other identifiers, lists only those.
  ASSERT_TRUE(IdStatsSetExpectedOf(&table.t, 0x1ABCDEF0, kIdKindExtended, 10'000, kIdExpectSet));
  IdStatsReset(&table.t, true);
  table.Frame(0x10, kIdKindExtended);
  table.Frame(0x7, kIdKindClassic);
  EXPECT_EQ(IdsRowsUpdate(&list, table.t), 2u);
  EXPECT_EQ(Keys(list, table.t), (std::vector<uint64_t>{IdsRowKey(0x7, kIdKindClassic), IdsRowKey(0x10, kIdKindExtended)}));
  ASSERT_TRUE(IdStatsSetExpectedOf(&table.t, 0x1ABCDEF1, kIdKindExtended, 10'000, kIdExpectSet));
  EXPECT_EQ(IdsRowsUpdate(&list, table.t), 0u);  // periods only: no rows
  table.Frame(0x1ABCDEF1, kIdKindExtended);
  table.Frame(0x1ABCDEF0, kIdKindExtended);
  EXPECT_EQ(IdsRowsUpdate(&list, table.t), 2u);
  EXPECT_EQ(Keys(list, table.t).back(), IdsRowKey(0x1ABCDEF1, kIdKindExtended));
  EXPECT_EQ(list.rows.size(), 4u);
}

const char kDatabase[] = R"(VERSION ""
BU_: A
BO_ 256 Fast: 8 A
 SG_ S : 0|8@1+ (1,0) [0|0] "" A
BO_ 512 NoCycle: 8 A
 SG_ S : 0|8@1+ (1,0) [0|0] "" A
BO_ 2566844928 Truck: 8 A
 SG_ S : 0|8@1+ (1,0) [0|0] "" A
BO_ 768 Typed: 8 A
 SG_ S : 0|8@1+ (1,0) [0|0] "" A
BA_DEF_ BO_ "GenMsgCycleTime" INT 0 10000;
BA_ "GenMsgCycleTime" BO_ 256 10;
BA_ "GenMsgCycleTime" BO_ 2566844928 50;
BA_ "GenMsgCycleTime" BO_ 768 20;
)";

// The database's cycle time supervises a row (over a learned period too), a typed period wins
// and stays, a 29-bit message's applies to its 29-bit identifier only; with another database,
// or none, the rows that had the database's period learn theirs again.
TEST(IdsRows, DatabaseCycleTimesAndTypedPeriods) {
  DbcError error;
  std::unique_ptr<DbcDatabase> db = DbcLoadText(kDatabase, "cycle.dbc", &error);
  ASSERT_TRUE(db) << DbcErrorText(error);
  Table table;
  for (int i = 0; i <= kIdLearnSkip + kIdLearnIntervals; ++i) table.Frame(0x100, kIdKindClassic);  // learns 100 us
  ASSERT_EQ(table.t.ids[0x100].expectedUs, 100u);
  for (uint32_t id : {0x200u, 0x300u}) table.Frame(id, kIdKindClassic);
  table.Frame(0x18FEF200, kIdKindExtended);
  table.Frame(0x100, kIdKindExtended);  // a 29-bit 0x100: no message of its own
  IdStatsSetExpected(&table.t, 0x300, 7'000);
  IdsRowList list;
  IdsRowsUpdate(&list, table.t);
  ASSERT_EQ(list.rows.size(), 5u);
  IdsApplyDatabasePeriods(db.get(), list.rows.data(), list.rows.size(), &table.t);
  const struct {
    uint32_t id;
    uint8_t kind;
    uint32_t us;
    uint8_t source;
  } with[] = {{0x100, kIdKindClassic, 10'000, kIdExpectDatabase},
              {0x200, kIdKindClassic, 0, kIdExpectLearned},
              {0x300, kIdKindClassic, 7'000, kIdExpectSet},
              {0x18FEF200, kIdKindExtended, 50'000, kIdExpectDatabase},
              {0x100, kIdKindExtended, 0, kIdExpectLearned}};
  for (const auto& w : with) {
    const IdStat* s = IdStatsFind(table.t, w.id, w.kind);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->expectedUs, w.us) << std::hex << w.id;
    EXPECT_EQ(s->expectedSet, w.source) << std::hex << w.id;
  }
  // Typed over the database's: the typed one holds through another application.
  IdStatsSetExpected(&table.t, 0x100, 3'000);
  IdsApplyDatabasePeriods(db.get(), list.rows.data(), list.rows.size(), &table.t);
  EXPECT_EQ(table.t.ids[0x100].expectedUs, 3'000u);
  // Typed 0: the database's comes back.
  IdStatsSetExpected(&table.t, 0x100, 0);
  IdsApplyDatabasePeriods(db.get(), list.rows.data(), list.rows.size(), &table.t);
  EXPECT_EQ(table.t.ids[0x100].expectedUs, 10'000u);
  // No database: learned again; the typed one stays.
  IdsApplyDatabasePeriods(nullptr, list.rows.data(), list.rows.size(), &table.t);
  EXPECT_EQ(table.t.ids[0x100].expectedUs, 0u);
  EXPECT_EQ(table.t.ids[0x100].expectedSet, kIdExpectLearned);
  EXPECT_EQ(IdStatsFind(table.t, 0x18FEF200, kIdKindExtended)->expectedUs, 0u);
  EXPECT_EQ(table.t.ids[0x300].expectedUs, 7'000u);
}

}  // namespace
