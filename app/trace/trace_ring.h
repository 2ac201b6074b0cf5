// trace_ring.h - the trace window's store of a port's last frames (10 million by default), in
// time order, with filtering into an index and search for the next or previous match.
//
// Compact: a frame is a 24-byte entry (time, identifier, flags and direction, length, the
// first 8 data bytes); an FD frame of more than 8 bytes keeps its whole data in a 64-byte
// block of its own, so such a frame costs 88 bytes. Entries and blocks are allocated in chunks
// of kTraceRingChunk as the ring fills; once it is full the oldest frame gives way to the
// newest, and a chunk of blocks whose frames have all left the ring is used again, so memory
// stays as it is.
//
// One writer (the port's receive thread, TraceRingPush) and readers on other threads without a
// lock: the writer fills an entry and then publishes the count of frames (release); a reader
// takes the count (acquire) and reads entries from TraceRingFirst on, which keeps
// kTraceRingSlack frames clear of the one the writer overwrites next, so what a reader reads
// is never being written while the writer adds fewer than that many frames.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <vector>

#include "app/can/can_frame.h"
#include "app/trace/trace_filter.h"

constexpr uint64_t kTraceRingDefaultFrames = 10000000;
constexpr uint64_t kTraceRingChunk = 65536;  // entries allocated at a time

struct TraceRingEntry {
  uint64_t timeUs;
  uint32_t id;
  uint8_t flags;  // ADS841_FRAME_* (6 bits), CAN_DIR_TX in bit 7
  uint8_t len;
  uint8_t len8Dlc;
  uint8_t spare;
  // The data bytes; for an FD frame of more than 8 bytes the number of its block in the wide
  // ring instead.
  uint8_t data[8];
};
static_assert(sizeof(TraceRingEntry) == 24, "a frame's entry is 24 bytes");

constexpr uint8_t kTraceEntryTx = 0x80;

struct TraceWideBlock {
  uint8_t data[ADS841_FRAME_DATA_MAX];
};

struct TraceRing {
  uint64_t capacity;  // entries: the frames readers see and the slack
  uint64_t slack;     // kept clear of the writer (see above)
  uint16_t port;      // the card port the frames are of
  std::atomic<uint64_t> head{0};      // frames pushed in all
  std::atomic<uint64_t> memory{0};    // bytes of the chunks allocated
  std::vector<std::unique_ptr<TraceRingEntry[]>> chunks;  // sized once; filled by the writer
  // Blocks: block b lies in chunk b / kTraceRingChunk, found at wideSlots[chunk % its size];
  // the live chunks are consecutive and fewer than the slots. The rest is the writer's.
  std::vector<TraceWideBlock*> wideSlots;
  std::vector<uint64_t> wideLastSeq;  // per slot: the frame that used the chunk's latest block
  std::vector<std::unique_ptr<TraceWideBlock[]>> widePool;  // owns every chunk of blocks
  uint64_t wideHead = 0;    // blocks used in all
  uint64_t wideOldest = 0;  // the oldest chunk still in a slot
};

// A ring whose readers see the last `frames` frames (64 at least), nothing allocated yet.
std::unique_ptr<TraceRing> TraceRingCreate(uint64_t frames, uint16_t port);
// Writer: the frame becomes the newest; false when a chunk could not be allocated (the frame
// is not kept, nothing else changes).
bool TraceRingPush(TraceRing* ring, const CanFrame& frame);

// Frames pushed in all (the newest is number head - 1) and the oldest a reader may read.
inline uint64_t TraceRingHead(const TraceRing& ring) { return ring.head.load(std::memory_order_acquire); }
uint64_t TraceRingFirst(const TraceRing& ring, uint64_t head);

// The frame numbered seq (TraceRingFirst <= seq < head) as a frame record: port, direction and
// bus time; number, clockMs and elapsedMs are 0.
void TraceRingGet(const TraceRing& ring, uint64_t seq, CanFrame* out);
const TraceRingEntry& TraceRingEntryAt(const TraceRing& ring, uint64_t seq);

// Whether the frame numbered seq passes the filter.
bool TraceRingMatch(const TraceRing& ring, const TraceFilter& filter, uint64_t seq);
// Appends the numbers of the frames in [from, to) that pass to out, in order.
void TraceRingFilter(const TraceRing& ring, const TraceFilter& filter, uint64_t from, uint64_t to,
                     std::vector<uint64_t>* out);
// The number of the first frame after `from` (direction 1) or before it (-1) within
// [first, to) that passes; -1 when none does.
int64_t TraceRingFind(const TraceRing& ring, const TraceFilter& filter, uint64_t from, int direction, uint64_t first,
                      uint64_t to);
