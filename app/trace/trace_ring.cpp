// trace_ring.cpp - the trace window's frame store (trace_ring.h).
#include "app/trace/trace_ring.h"

#include <string.h>

#include <algorithm>
#include <new>

namespace {

constexpr uint64_t kSlackMin = 64;

uint64_t ChunksFor(uint64_t frames) { return (frames + kTraceRingChunk - 1) / kTraceRingChunk; }

TraceRingEntry& Slot(const TraceRing& ring, uint64_t seq) {
  const uint64_t at = seq % ring.capacity;
  return ring.chunks[at / kTraceRingChunk][at % kTraceRingChunk];
}

TraceWideBlock& Block(const TraceRing& ring, uint64_t block) {
  return ring.wideSlots[(block / kTraceRingChunk) % ring.wideSlots.size()][block % kTraceRingChunk];
}

const uint8_t* WideData(const TraceRing& ring, const TraceRingEntry& e) {
  uint64_t block;
  memcpy(&block, e.data, sizeof block);
  return Block(ring, block).data;
}

const uint8_t* EntryData(const TraceRing& ring, const TraceRingEntry& e) {
  return e.len > 8 ? WideData(ring, e) : e.data;
}

bool EnsureChunk(TraceRing* ring, uint64_t at) {
  std::unique_ptr<TraceRingEntry[]>& chunk = ring->chunks[at / kTraceRingChunk];
  if (chunk) return true;
  chunk.reset(new (std::nothrow) TraceRingEntry[kTraceRingChunk]);
  if (!chunk) return false;
  ring->memory.fetch_add(kTraceRingChunk * sizeof(TraceRingEntry), std::memory_order_relaxed);
  return true;
}

// The slot of the chunk block b starts, before the frame seq is pushed: the oldest chunk when
// every frame that used its blocks has left the ring (or is the one seq replaces), else a new one.
bool StartWideChunk(TraceRing* ring, uint64_t block, uint64_t seq) {
  const uint64_t n = ring->wideSlots.size(), chunk = block / kTraceRingChunk;
  TraceWideBlock* blocks = nullptr;
  const uint64_t oldest = ring->wideOldest;
  if (oldest < chunk && ring->wideLastSeq[oldest % n] + ring->capacity <= seq) {
    blocks = ring->wideSlots[oldest % n];
    ring->wideSlots[oldest % n] = nullptr;
    ring->wideOldest = oldest + 1;
  } else {
    std::unique_ptr<TraceWideBlock[]> fresh(new (std::nothrow) TraceWideBlock[kTraceRingChunk]);
    if (!fresh) return false;
    blocks = fresh.get();
    ring->widePool.push_back(std::move(fresh));
    ring->memory.fetch_add(kTraceRingChunk * sizeof(TraceWideBlock), std::memory_order_relaxed);
  }
  ring->wideSlots[chunk % n] = blocks;
  return true;
}

}  // namespace

std::unique_ptr<TraceRing> TraceRingCreate(uint64_t frames, uint16_t port) {
  auto ring = std::make_unique<TraceRing>();
  // The slack comes on top of the frames kept: a few seconds of the busiest bus at full size.
  const uint64_t kept = std::max<uint64_t>(frames, kSlackMin);
  ring->slack = std::clamp<uint64_t>(kept / 16, kSlackMin, kTraceRingChunk);
  ring->capacity = kept + ring->slack;
  ring->port = port;
  ring->chunks.resize(ChunksFor(ring->capacity));
  // Live blocks are at most the frames kept: their chunks, and one being started.
  ring->wideSlots.assign(ChunksFor(ring->capacity) + 2, nullptr);
  ring->wideLastSeq.assign(ring->wideSlots.size(), 0);
  return ring;
}

bool TraceRingPush(TraceRing* ring, const CanFrame& frame) {
  const uint64_t seq = ring->head.load(std::memory_order_relaxed);
  if (!EnsureChunk(ring, seq % ring->capacity)) return false;
  const Ads841Frame& f = frame.frame;
  const uint8_t len = std::min<uint8_t>(f.len, ADS841_FRAME_DATA_MAX);
  TraceRingEntry e{f.timeUs, f.id, uint8_t((f.flags & 0x3F) | (frame.dir == CAN_DIR_TX ? kTraceEntryTx : 0)),
                   len, f.len8Dlc, 0, {}};
  if (len > 8) {
    const uint64_t block = ring->wideHead;
    if (block % kTraceRingChunk == 0 && !StartWideChunk(ring, block, seq)) return false;
    memcpy(Block(*ring, block).data, f.data, len);
    ring->wideLastSeq[(block / kTraceRingChunk) % ring->wideSlots.size()] = seq;
    memcpy(e.data, &block, sizeof block);
    ring->wideHead = block + 1;
  } else {
    memcpy(e.data, f.data, 8);
  }
  Slot(*ring, seq) = e;
  ring->head.store(seq + 1, std::memory_order_release);
  return true;
}

uint64_t TraceRingFirst(const TraceRing& ring, uint64_t head) {
  const uint64_t kept = ring.capacity - ring.slack;
  return head > kept ? head - kept : 0;
}

const TraceRingEntry& TraceRingEntryAt(const TraceRing& ring, uint64_t seq) { return Slot(ring, seq); }

void TraceRingGet(const TraceRing& ring, uint64_t seq, CanFrame* out) {
  const TraceRingEntry& e = Slot(ring, seq);
  *out = CanFrame{};
  out->frame.timeUs = e.timeUs;
  out->frame.id = e.id;
  out->frame.flags = e.flags & 0x3F;
  out->frame.len = e.len;
  out->frame.len8Dlc = e.len8Dlc;
  memcpy(out->frame.data, EntryData(ring, e), e.len > 8 ? e.len : 8);
  if (e.flags & ADS841_FRAME_REMOTE) memset(out->frame.data, 0, 8);
  out->port = ring.port;
  out->dir = (e.flags & kTraceEntryTx) ? CAN_DIR_TX : CAN_DIR_RX;
}

bool TraceRingMatch(const TraceRing& ring, const TraceFilter& filter, uint64_t seq) {
  const TraceRingEntry& e = Slot(ring, seq);
  return TraceFilterMatchParts(filter, e.id, e.flags & 0x3F, (e.flags & kTraceEntryTx) ? CAN_DIR_TX : CAN_DIR_RX,
                               e.len, EntryData(ring, e));
}

// Chunk by chunk, so that the inner loop walks plain memory.
void TraceRingFilter(const TraceRing& ring, const TraceFilter& filter, uint64_t from, uint64_t to,
                     std::vector<uint64_t>* out) {
  if (filter.count == 0) {
    for (uint64_t s = from; s < to; ++s) out->push_back(s);
    return;
  }
  for (uint64_t s = from; s < to;) {
    const uint64_t at = s % ring.capacity;
    const TraceRingEntry* chunk = ring.chunks[at / kTraceRingChunk].get();
    uint64_t i = at % kTraceRingChunk;
    const uint64_t run = std::min({to - s, kTraceRingChunk - i, ring.capacity - at});
    for (const uint64_t end = i + run; i < end; ++i, ++s) {
      const TraceRingEntry& e = chunk[i];
      if (TraceFilterMatchParts(filter, e.id, e.flags & 0x3F, (e.flags & kTraceEntryTx) ? CAN_DIR_TX : CAN_DIR_RX,
                                e.len, e.len > 8 ? WideData(ring, e) : e.data))
        out->push_back(s);
    }
  }
}

int64_t TraceRingFind(const TraceRing& ring, const TraceFilter& filter, uint64_t from, int direction, uint64_t first,
                      uint64_t to) {
  if (direction > 0) {
    for (uint64_t s = std::max(from + 1, first); s < to; ++s)
      if (TraceRingMatch(ring, filter, s)) return int64_t(s);
    return -1;
  }
  for (uint64_t s = std::min(from, to); s-- > first;)
    if (TraceRingMatch(ring, filter, s)) return int64_t(s);
  return -1;
}
