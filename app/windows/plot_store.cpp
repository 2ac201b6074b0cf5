// plot_store.cpp - the PLOT window's sample history.
//
//   Writing      PlotSeriesAppend, PlotSeriesClear
//   Reading      samples by index, lower bound by time, min/max over a range, columns
#include "app/windows/plot_store.h"

#include <math.h>

#include <algorithm>
#include <new>

#include "app/dbc/dbc_decoder.h"

namespace {

const PlotChunk& ChunkOf(const PlotSeries& s, uint64_t index) { return PlotSeriesChunk(s, index); }

// Takes a chunk from the pool, or null at the cap.
PlotChunk* TakeChunk(PlotPool* pool) {
  uint32_t used = pool->used.load();
  do {
    if (used >= pool->limit) return nullptr;
  } while (!pool->used.compare_exchange_weak(used, used + 1));
  PlotChunk* c = new (std::nothrow) PlotChunk;
  if (!c) pool->used.fetch_sub(1);
  return c;
}

}  // namespace

// ==== Writing ===============================================================================

bool PlotSeriesAppend(PlotSeries* s, int64_t timeUs, uint64_t raw) {
  const uint64_t n = s->count.load(std::memory_order_relaxed);
  const uint64_t at = n % kPlotChunkSamples;
  const uint64_t chunkIndex = n / kPlotChunkSamples;
  PlotChunk* c;
  if (at == 0) {
    c = chunkIndex < kPlotChunksMax ? TakeChunk(s->pool) : nullptr;
    if (!c) {
      s->dropped.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    s->chunks[chunkIndex].store(c, std::memory_order_release);
  } else {
    c = s->chunks[chunkIndex].load(std::memory_order_relaxed);
  }
  if (timeUs < s->lastTimeUs) timeUs = s->lastTimeUs;
  s->lastTimeUs = timeUs;
  const double v = DbcPhysicalValue(*s->signal, raw);
  c->timeUs[at] = timeUs;
  c->raw[at] = raw;
  const uint64_t block = at / kPlotBlockSamples;
  if (at % kPlotBlockSamples == 0) {
    c->blockMin[block] = c->blockMax[block] = v;
  } else {
    c->blockMin[block] = std::min(c->blockMin[block], v);
    c->blockMax[block] = std::max(c->blockMax[block], v);
  }
  if (at == kPlotChunkSamples - 1) {
    c->min = *std::min_element(c->blockMin, c->blockMin + kPlotChunkBlocks);
    c->max = *std::max_element(c->blockMax, c->blockMax + kPlotChunkBlocks);
  }
  s->count.store(n + 1, std::memory_order_release);
  return true;
}

void PlotSeriesClear(PlotSeries* s) {
  const uint64_t n = s->count.load();
  for (uint64_t k = 0; k * kPlotChunkSamples < n; ++k) {
    delete s->chunks[k].exchange(nullptr);
    s->pool->used.fetch_sub(1);
  }
  s->count.store(0);
  s->dropped.store(0);
  s->lastTimeUs = INT64_MIN;
}

// ==== Reading ===============================================================================

double PlotSeriesValue(const PlotSeries& s, uint64_t i) { return DbcPhysicalValue(*s.signal, PlotSeriesRaw(s, i)); }

namespace {

uint64_t LowerBoundIn(const PlotSeries& s, uint64_t lo, uint64_t hi, int64_t timeUs) {
  while (lo < hi) {
    const uint64_t mid = lo + (hi - lo) / 2;
    if (PlotSeriesTime(s, mid) < timeUs)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// The lower bound of a time at or after the sample `from`: steps of doubling length first, so a
// column's end is found among the samples near its start instead of across the whole history.
uint64_t GallopFrom(const PlotSeries& s, uint64_t from, uint64_t count, int64_t timeUs) {
  uint64_t lo = from, step = 1;
  while (lo + step < count && PlotSeriesTime(s, lo + step) < timeUs) {
    lo += step;
    step *= 2;
  }
  return LowerBoundIn(s, lo, std::min(lo + step, count), timeUs);
}

}  // namespace

uint64_t PlotSeriesLowerBound(const PlotSeries& s, uint64_t count, int64_t timeUs) {
  return LowerBoundIn(s, 0, count, timeUs);
}

namespace {

struct Range {
  double lo = HUGE_VAL, hi = -HUGE_VAL;
  void Take(double a, double b) {
    lo = std::min(lo, a);
    hi = std::max(hi, b);
  }
};

// Samples [a, b) of one chunk one by one. An integer signal's physical value grows or falls
// with its raw value, so only the raw extremes are scaled; a float's bits are not ordered so.
void TakeSamples(const DbcSignal& sig, const PlotChunk& c, uint64_t a, uint64_t b, Range* r) {
  if (a >= b) return;
  if (sig.valueType != DBC_INTEGER) {
    for (uint64_t i = a; i < b; ++i) {
      const double v = DbcPhysicalValue(sig, c.raw[i]);
      r->Take(v, v);
    }
    return;
  }
  uint64_t rlo = c.raw[a], rhi = rlo;
  if (sig.isSigned) {
    for (uint64_t i = a + 1; i < b; ++i) {
      rlo = int64_t(c.raw[i]) < int64_t(rlo) ? c.raw[i] : rlo;
      rhi = int64_t(c.raw[i]) > int64_t(rhi) ? c.raw[i] : rhi;
    }
  } else {
    for (uint64_t i = a + 1; i < b; ++i) {
      rlo = std::min(rlo, c.raw[i]);
      rhi = std::max(rhi, c.raw[i]);
    }
  }
  const double x = DbcPhysicalValue(sig, rlo), y = DbcPhysicalValue(sig, rhi);
  r->Take(std::min(x, y), std::max(x, y));
}

}  // namespace

// Whole chunks by their summaries; inside a chunk the ragged ends sample by sample and the
// blocks between by theirs.
bool PlotSeriesMinMax(const PlotSeries& s, uint64_t first, uint64_t last, double* min, double* max) {
  if (first >= last) return false;
  Range r;
  for (uint64_t i = first; i < last;) {
    const PlotChunk& c = ChunkOf(s, i);
    const uint64_t base = i - i % kPlotChunkSamples;
    const uint64_t a = i - base, b = std::min<uint64_t>(last - base, kPlotChunkSamples);
    if (a == 0 && b == kPlotChunkSamples) {
      r.Take(c.min, c.max);
    } else {
      const uint64_t blockA = (a + kPlotBlockSamples - 1) / kPlotBlockSamples, blockB = b / kPlotBlockSamples;
      if (blockA >= blockB) {
        TakeSamples(*s.signal, c, a, b, &r);
      } else {
        TakeSamples(*s.signal, c, a, blockA * kPlotBlockSamples, &r);
        for (uint64_t k = blockA; k < blockB; ++k) r.Take(c.blockMin[k], c.blockMax[k]);
        TakeSamples(*s.signal, c, blockB * kPlotBlockSamples, b, &r);
      }
    }
    i = base + b;
  }
  *min = r.lo;
  *max = r.hi;
  return true;
}

// span * c / columns exactly, without the product overflowing 64 bits (nor a 128-bit type, which
// 32-bit builds lack): span = q * columns + r.
int64_t PlotColumnStart(int64_t t0Us, int64_t t1Us, int columns, int c) {
  const int64_t span = t1Us - t0Us;
  return t0Us + span / columns * c + span % columns * c / columns;
}

void PlotSeriesColumns(const PlotSeries& s, uint64_t count, int64_t t0Us, int64_t t1Us, int columns, PlotColumn* out) {
  uint64_t first = PlotSeriesLowerBound(s, count, t0Us);
  for (int c = 0; c < columns; ++c) {
    const uint64_t last = GallopFrom(s, first, count, PlotColumnStart(t0Us, t1Us, columns, c + 1));
    PlotColumn& col = out[c];
    col.samples = last - first;
    if (col.samples) {
      PlotSeriesMinMax(s, first, last, &col.min, &col.max);
      col.first = PlotSeriesValue(s, first);
      col.last = PlotSeriesValue(s, last - 1);
    }
    first = last;
  }
}
