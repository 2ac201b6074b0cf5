// The trace window's frame store: frames of every kind come back whole across the wrap, the
// oldest give way once it is full, memory stops growing, and filter and find agree with the
// filter applied frame by frame.
#include "app/trace/trace_ring.h"

#include <gtest/gtest.h>

#include <vector>

#include "trace_test_support.h"

namespace {

// Frame n of a mixed stream: classic, remote, 29-bit, FD of 64 bytes (sent), error.
CanFrame Mixed(uint64_t n) {
  const uint64_t t = 1000000 + n * 10;
  const uint8_t b = uint8_t(n);
  switch (n % 5) {
    case 0: return ClassicFrame(t, 0x100 + (n % 7), false, 8, {b, 1, 2, 3, 4, 5, 6, 7});
    case 1: return ClassicFrame(t, 0x200, true, 3);
    case 2: return KindFrame(t, 0x18FEF100 | (n & 0xFF), ADS841_FRAME_EXTENDED, {b, b});
    case 3: {
      std::vector<uint8_t> d(64);
      for (int i = 0; i < 64; ++i) d[i] = uint8_t(b + i);
      return KindFrame(t, 0x123, ADS841_FRAME_FD | ADS841_FRAME_BRS, d, CAN_DIR_TX);
    }
    default: return KindFrame(t, 0x4, ADS841_FRAME_ERROR, {0, 0, 0, 0, 0, 0, 0x60, 0});
  }
}

TEST(TraceRing, KeepsTheNewestFramesWholeAcrossTheWrap) {
  auto ring = TraceRingCreate(3 * kTraceRingChunk, 1);
  const uint64_t capacity = ring->capacity;  // with the slack: the last chunk only partly used
  ASSERT_EQ(capacity, 3 * kTraceRingChunk + kTraceRingChunk / 16 * 3);
  const uint64_t total = 6 * capacity + 12345;
  uint64_t memoryFull = 0;
  for (uint64_t n = 0; n < total; ++n) {
    ASSERT_TRUE(TraceRingPush(ring.get(), Mixed(n)));
    if (n == 2 * capacity) memoryFull = ring->memory.load();
  }
  EXPECT_EQ(ring->memory.load(), memoryFull) << "memory grows after the ring is full";
  // 24 bytes a frame in whole chunks, 64 more for each wide FD frame (a fifth of them), in
  // whole chunks, with one chunk of blocks being started while the oldest still has a frame.
  EXPECT_LE(memoryFull, 4 * kTraceRingChunk * 24 + (capacity / 5 / kTraceRingChunk + 2) * kTraceRingChunk * 64);
  const uint64_t head = TraceRingHead(*ring);
  ASSERT_EQ(head, total);
  const uint64_t first = TraceRingFirst(*ring, head);
  EXPECT_EQ(head - first, 3 * kTraceRingChunk);
  for (uint64_t s = first; s < head; s += 7) {
    CanFrame got;
    TraceRingGet(*ring, s, &got);
    EXPECT_EQ(TraceFrameText(got), TraceFrameText(Mixed(s))) << s;
    EXPECT_EQ(got.dir, Mixed(s).dir) << s;
    EXPECT_EQ(got.port, 1);
  }
}

TEST(TraceRing, FilterAndFindAgreeWithTheFilterFrameByFrame) {
  auto ring = TraceRingCreate(20000, 1);
  for (uint64_t n = 0; n < 50000; ++n) TraceRingPush(ring.get(), Mixed(n));
  const uint64_t head = TraceRingHead(*ring), first = TraceRingFirst(*ring, head);
  for (const char* expr : {"", "id=100-106 and data=..01", "kind=fd and data=" "..........................................................................................................................7F",
                           "dir=tx", "kind=err or kind=rtr", "id=18FEF100/1FFFFF00 and not data=00", "id=7FF"}) {
    TraceFilter f;
    char error[kTraceFilterErrorMax];
    ASSERT_TRUE(TraceFilterCompile(expr, nullptr, &f, error, sizeof error)) << expr << ": " << error;
    std::vector<uint64_t> want, got;
    for (uint64_t s = first; s < head; ++s) {
      CanFrame c;
      TraceRingGet(*ring, s, &c);
      if (TraceFilterMatch(f, c)) want.push_back(s);
    }
    TraceRingFilter(*ring, f, first, head, &got);
    EXPECT_EQ(got, want) << expr;
    // Find walks the same matches forwards from before the first and backwards from the end.
    std::vector<uint64_t> forward, backward;
    for (int64_t s = TraceRingFind(*ring, f, first - 1, 1, first, head); s >= 0;
         s = TraceRingFind(*ring, f, uint64_t(s), 1, first, head))
      forward.push_back(uint64_t(s));
    for (int64_t s = TraceRingFind(*ring, f, head, -1, first, head); s >= 0;
         s = TraceRingFind(*ring, f, uint64_t(s), -1, first, head))
      backward.insert(backward.begin(), uint64_t(s));
    EXPECT_EQ(forward, want) << expr;
    EXPECT_EQ(backward, want) << expr;
  }
}

}  // namespace
