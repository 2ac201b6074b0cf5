// The PLOT window's sample store: decimation to pixel columns against a brute-force pass, a
// lone spike at every zoom, the memory cap, and a reader beside a writer (run under TSan).
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "app/windows/plot_store.h"

namespace {

DbcSignal Signal(double factor, double offset, bool isSigned, DbcValueType type = DBC_INTEGER) {
  DbcSignal s{};
  s.factor = factor;
  s.offset = offset;
  s.isSigned = isSigned;
  s.valueType = type;
  s.length = 32;
  return s;
}

struct Series {
  PlotPool pool;
  std::unique_ptr<PlotSeries> s = std::make_unique<PlotSeries>();
  DbcSignal signal;
  explicit Series(DbcSignal sig) : signal(sig) {
    s->pool = &pool;
    s->signal = &signal;
  }
  ~Series() { PlotSeriesClear(s.get()); }
  uint64_t Count() const { return s->count.load(); }
};

// Each column of the decimation as a pass over every sample gives it.
std::vector<PlotColumn> BruteForce(const Series& x, int64_t t0, int64_t t1, int columns) {
  std::vector<PlotColumn> out(columns, PlotColumn{0, 0, 0, 0, 0});
  int c = 0;
  for (uint64_t i = 0; i < x.Count(); ++i) {
    const int64_t t = PlotSeriesTime(*x.s, i);
    if (t < t0 || t >= t1) continue;
    while (t >= PlotColumnStart(t0, t1, columns, c + 1)) ++c;
    const double v = PlotSeriesValue(*x.s, i);
    PlotColumn& col = out[c];
    if (!col.samples++) {
      col.first = col.min = col.max = v;
    }
    col.min = std::min(col.min, v);
    col.max = std::max(col.max, v);
    col.last = v;
  }
  return out;
}

void ExpectColumnsMatch(const Series& x, int64_t t0, int64_t t1, int columns) {
  std::vector<PlotColumn> got(columns);
  PlotSeriesColumns(*x.s, x.Count(), t0, t1, columns, got.data());
  const std::vector<PlotColumn> want = BruteForce(x, t0, t1, columns);
  for (int c = 0; c < columns; ++c) {
    SCOPED_TRACE(testing::Message() << "span " << t0 << ".." << t1 << " column " << c << " of " << columns);
    ASSERT_EQ(got[c].samples, want[c].samples);
    if (!want[c].samples) continue;
    EXPECT_EQ(got[c].min, want[c].min);
    EXPECT_EQ(got[c].max, want[c].max);
    EXPECT_EQ(got[c].first, want[c].first);
    EXPECT_EQ(got[c].last, want[c].last);
  }
}

// Irregular times (gaps, runs of equal times) and values that go up and down; a negative factor
// turns the raw order around and a float's bits are in no order, so the summaries must be of
// the physical values.
TEST(PlotStore, ColumnsEqualABruteForcePass) {
  const DbcSignal signals[] = {Signal(1, 3, true), Signal(-0.5, 3, true), Signal(0.25, 0, false),
                               Signal(2, 0, false, DBC_FLOAT)};
  for (const DbcSignal& signal : signals) {
    Series x(signal);
    uint32_t seed = 12345;
    int64_t t = 1700000000000000;
    for (int i = 0; i < 3 * kPlotChunkSamples + 777; ++i) {
      seed = seed * 1664525 + 1013904223;
      t += (seed >> 28) == 0 ? 0 : (seed >> 20) % 3000 + ((i % 5000) == 0 ? 2000000 : 0);
      const int64_t raw = int64_t((seed >> 8) % 20001) - 10000;
      float f = float(raw) / 7;
      uint32_t bits;
      memcpy(&bits, &f, sizeof bits);
      ASSERT_TRUE(PlotSeriesAppend(x.s.get(), t, signal.valueType == DBC_FLOAT ? bits : uint64_t(raw)));
    }
    const int64_t first = PlotSeriesTime(*x.s, 0), last = PlotSeriesTime(*x.s, x.Count() - 1);
    struct Case {
      int64_t t0, t1;
      int columns;
    };
    const Case cases[] = {
        {first, last + 1, 900},                       // everything
        {first, last + 1, 7},                         // thousands of samples a column
        {first - 5000000, last + 5000000, 300},       // wider than the data
        {first + 1000000, first + 1003000, 640},      // a few samples, most columns empty
        {(first + last) / 2, (first + last) / 2 + 40000000, 1000},
        {last - 1, last + 1, 3},                      // the last sample alone
    };
    for (const Case& c : cases) ExpectColumnsMatch(x, c.t0, c.t1, c.columns);
  }
}

// One sample of 100 among zeros: whatever the span and the column count, the column that holds
// it reaches 100.
TEST(PlotStore, ALoneSpikeStaysVisibleAtEveryZoom) {
  Series x(Signal(1, 0, false));
  const int64_t start = 1000000000;
  const uint64_t n = 200000, spikeAt = 123457;
  for (uint64_t i = 0; i < n; ++i) PlotSeriesAppend(x.s.get(), start + int64_t(i) * 100, i == spikeAt ? 100 : 0);
  const int64_t spikeT = start + int64_t(spikeAt) * 100;
  std::vector<PlotColumn> cols(2000);
  for (int64_t span = 100000000; span >= 1000; span /= 3) {
    for (int64_t shift : {int64_t(0), span / 3, span - 1}) {
      const int64_t t0 = spikeT - shift, t1 = t0 + span;
      for (int columns : {1, 97, 2000}) {
        PlotSeriesColumns(*x.s, x.Count(), t0, t1, columns, cols.data());
        double top = 0;
        for (int c = 0; c < columns; ++c)
          if (cols[c].samples) top = std::max(top, cols[c].max);
        EXPECT_EQ(top, 100) << "span " << span << " shift " << shift << " columns " << columns;
      }
    }
  }
}

// At the cap a series keeps what it has and counts what it could not keep; clearing one series
// gives its chunks to the others.
TEST(PlotStore, AtTheCapCaptureStopsAndTheHistoryStaysWhole) {
  Series a(Signal(1, 0, false));
  Series b(Signal(1, 0, false));
  b.s->pool = &a.pool;  // one pool, as in the window
  a.pool.limit = 3;
  for (int i = 0; i < 2 * kPlotChunkSamples; ++i) ASSERT_TRUE(PlotSeriesAppend(a.s.get(), i, i));
  for (int i = 0; i < kPlotChunkSamples; ++i) ASSERT_TRUE(PlotSeriesAppend(b.s.get(), i, i));
  EXPECT_FALSE(PlotSeriesAppend(a.s.get(), 1 << 20, 7));
  EXPECT_FALSE(PlotSeriesAppend(b.s.get(), 1 << 20, 7));
  EXPECT_FALSE(PlotSeriesAppend(b.s.get(), 1 << 21, 8));
  EXPECT_EQ(a.Count(), uint64_t(2 * kPlotChunkSamples));
  EXPECT_EQ(a.s->dropped.load(), 1u);
  EXPECT_EQ(b.s->dropped.load(), 2u);
  for (uint64_t i : {uint64_t(0), uint64_t(kPlotChunkSamples), a.Count() - 1}) EXPECT_EQ(PlotSeriesRaw(*a.s, i), i);

  PlotSeriesClear(a.s.get());
  EXPECT_EQ(a.pool.used.load(), 1u);
  EXPECT_TRUE(PlotSeriesAppend(b.s.get(), 1 << 22, 9));
  EXPECT_EQ(PlotSeriesRaw(*b.s, b.Count() - 1), 9u);
  EXPECT_EQ(kPlotSamplesMax, 16777216u);
}

// A reader beside the writer sees every published sample whole: value i at index i, so the
// least and largest value of a range are its ends.
TEST(PlotStore, AReaderBesideTheWriterSeesWholeSamples) {
  Series x(Signal(1, 0, false));
  constexpr uint64_t kSamples = 6 * kPlotChunkSamples;
  std::thread writer([&] {
    for (uint64_t i = 0; i < kSamples; ++i) PlotSeriesAppend(x.s.get(), int64_t(i) * 10, i);
  });
  std::vector<PlotColumn> cols(64);
  uint64_t seen = 0;
  while (seen < kSamples) {
    const uint64_t n = x.s->count.load(std::memory_order_acquire);
    if (n < 2) continue;
    double lo = 0, hi = 0;
    ASSERT_TRUE(PlotSeriesMinMax(*x.s, n / 3, n, &lo, &hi));
    ASSERT_EQ(lo, double(n / 3));
    ASSERT_EQ(hi, double(n - 1));
    PlotSeriesColumns(*x.s, n, 0, int64_t(n) * 10, 64, cols.data());
    uint64_t total = 0;
    for (const PlotColumn& c : cols) total += c.samples;
    ASSERT_EQ(total, n);
    seen = n;
  }
  writer.join();
}

}  // namespace
