// plot_store.cpp - the PLOT window's sample history.
//
//   Writing      PlotSeriesAppend, PlotSeriesClear
//   Reading      samples by index, lower bound by time, min/max over a range, columns
#include "app/windows/plot_store.h"

#include <algorithm>
#include <new>

#include "app/dbc/dbc_decoder.h"

namespace {

const PlotChunk& ChunkOf(const PlotSeries& s, uint64_t index) {
  return *s.chunks[index / kPlotChunkSamples].load(std::memory_order_acquire);
}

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

int64_t PlotSeriesTime(const PlotSeries& s, uint64_t i) { return ChunkOf(s, i).timeUs[i % kPlotChunkSamples]; }
uint64_t PlotSeriesRaw(const PlotSeries& s, uint64_t i) { return ChunkOf(s, i).raw[i % kPlotChunkSamples]; }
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

}  // namespace

uint64_t PlotSeriesLowerBound(const PlotSeries& s, uint64_t count, int64_t timeUs) {
  return LowerBoundIn(s, 0, count, timeUs);
}

// Raw samples at the ragged ends, block summaries inside a chunk, chunk summaries between.
bool PlotSeriesMinMax(const PlotSeries& s, uint64_t first, uint64_t last, double* min, double* max) {
  if (first >= last) return false;
  double lo = PlotSeriesValue(s, first), hi = lo;
  auto take = [&](double a, double b) {
    lo = std::min(lo, a);
    hi = std::max(hi, b);
  };
  uint64_t i = first + 1;
  while (i < last) {
    const PlotChunk& c = ChunkOf(s, i);
    const uint64_t at = i % kPlotChunkSamples;
    if (at == 0 && last - i >= kPlotChunkSamples) {
      take(c.min, c.max);
      i += kPlotChunkSamples;
    } else if (at % kPlotBlockSamples == 0 && last - i >= kPlotBlockSamples) {
      take(c.blockMin[at / kPlotBlockSamples], c.blockMax[at / kPlotBlockSamples]);
      i += kPlotBlockSamples;
    } else {
      const double v = DbcPhysicalValue(*s.signal, c.raw[at]);
      take(v, v);
      ++i;
    }
  }
  *min = lo;
  *max = hi;
  return true;
}

int64_t PlotColumnStart(int64_t t0Us, int64_t t1Us, int columns, int c) {
  return t0Us + int64_t((__int128)(t1Us - t0Us) * c / columns);
}

void PlotSeriesColumns(const PlotSeries& s, uint64_t count, int64_t t0Us, int64_t t1Us, int columns, PlotColumn* out) {
  uint64_t first = PlotSeriesLowerBound(s, count, t0Us);
  for (int c = 0; c < columns; ++c) {
    const uint64_t last = LowerBoundIn(s, first, count, PlotColumnStart(t0Us, t1Us, columns, c + 1));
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
