// clock.cpp - monotonic clocks over CLOCK_MONOTONIC.
#include "plat/clock.h"

#include <time.h>

#include <atomic>

namespace {

std::atomic<uint32_t> gTestOffsetMs{0};

uint64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace

uint32_t platTimeGetTime() {
  return static_cast<uint32_t>(MonotonicNs() / 1000000u) +
         gTestOffsetMs.load(std::memory_order_relaxed);
}

uint64_t platMicroseconds() { return MonotonicNs() / 1000u; }

void platClockTestSetOffset(uint32_t offsetMs) { gTestOffsetMs.store(offsetMs); }
