// plot_store.h - the sample history of the PLOT window: per plotted signal its samples (bus
// time in µs, raw bits) in chunks, with min/max summaries of the physical values per block and
// per chunk, so that drawing a span decimates it to pixel columns without reading every sample;
// and the lookups the window and its CSV export make (sample ranges by time, value at a time).
//
// One writer per series (the receive thread's consumer) and any number of readers (the window
// thread) without a lock between them: a sample and the summaries of the blocks it completes
// are written before the series' count is published (release), and a reader reads only below
// the count it loaded (acquire). Chunks are taken from a pool shared by every series, allocated
// one at a time as a series fills its last one, never per sample, and only freed by
// PlotSeriesClear, which the caller runs while no writer can reach the series.
//
// At the cap (kPlotSamplesMax samples in all) a series that needs a chunk finds none: it keeps
// what it has, counts what it could not keep (dropped) and takes nothing more, so the history
// since it was added stays whole.
// Times are kept as given; a time earlier than the series' last one is taken as the last one, so
// that the series stays sorted for the lookups (a card's bus time does not run back in a run).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>

#include "app/dbc/dbc_database.h"

constexpr int kPlotBlockSamples = 64;
constexpr int kPlotChunkBlocks = 64;
constexpr int kPlotChunkSamples = kPlotBlockSamples * kPlotChunkBlocks;  // 4096
constexpr uint32_t kPlotChunksMax = 4096;                                 // the pool
constexpr uint64_t kPlotSamplesMax = uint64_t(kPlotChunksMax) * kPlotChunkSamples;  // 16,777,216

struct PlotChunk {
  int64_t timeUs[kPlotChunkSamples];
  uint64_t raw[kPlotChunkSamples];
  double blockMin[kPlotChunkBlocks], blockMax[kPlotChunkBlocks];
  double min, max;  // of the whole chunk, once it is full
};
// What a sample costs at the cap: its time and raw bits, and its share of the summaries.
constexpr double kPlotBytesPerSample = double(sizeof(PlotChunk)) / kPlotChunkSamples;

// The chunks every series takes from; one per window.
struct PlotPool {
  std::atomic<uint32_t> used{0};
  uint32_t limit = kPlotChunksMax;  // tests lower it to reach the cap quickly
};

struct PlotSeries {
  const DbcSignal* signal = nullptr;  // the physical value of a raw sample (set before samples come)
  PlotPool* pool = nullptr;
  std::atomic<PlotChunk*> chunks[kPlotChunksMax] = {};
  std::atomic<uint64_t> count{0};
  std::atomic<uint64_t> dropped{0};  // samples not kept at the cap
  // The writer's own.
  int64_t lastTimeUs = INT64_MIN;
};

// The writer: one sample at the end. False when the cap kept it out.
bool PlotSeriesAppend(PlotSeries* series, int64_t timeUs, uint64_t raw);
// Frees every chunk back to the pool; no writer may be in the series.
void PlotSeriesClear(PlotSeries* series);

// ---- Reading (any thread; count: a value of series->count loaded before) -----------------

inline const PlotChunk& PlotSeriesChunk(const PlotSeries& s, uint64_t index) {
  return *s.chunks[index / kPlotChunkSamples].load(std::memory_order_acquire);
}
inline int64_t PlotSeriesTime(const PlotSeries& s, uint64_t index) {
  return PlotSeriesChunk(s, index).timeUs[index % kPlotChunkSamples];
}
inline uint64_t PlotSeriesRaw(const PlotSeries& s, uint64_t index) {
  return PlotSeriesChunk(s, index).raw[index % kPlotChunkSamples];
}
double PlotSeriesValue(const PlotSeries& series, uint64_t index);
// The first index in [0, count) whose time is at or after timeUs (count when none).
uint64_t PlotSeriesLowerBound(const PlotSeries& series, uint64_t count, int64_t timeUs);
// The least and largest value of the samples [first, last); false for an empty range.
bool PlotSeriesMinMax(const PlotSeries& series, uint64_t first, uint64_t last, double* min, double* max);

// One pixel column of a decimated span: the first and last value in it, and the least and
// largest (samples 0 when the column holds none).
struct PlotColumn {
  uint64_t samples;
  double first, last, min, max;
};
// The span [t0Us, t1Us) in columns of equal time: column c holds the samples whose times lie in
// [PlotColumnStart(c), PlotColumnStart(c + 1)).
int64_t PlotColumnStart(int64_t t0Us, int64_t t1Us, int columns, int c);
void PlotSeriesColumns(const PlotSeries& series, uint64_t count, int64_t t0Us, int64_t t1Us, int columns,
                       PlotColumn* out);
