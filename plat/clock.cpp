// clock.cpp - the monotonic clocks over CLOCK_MONOTONIC, the wall clock over CLOCK_REALTIME.
#include "plat/clock.h"

#include <time.h>

#include "plat/plat_state.h"

namespace {

uint64_t ClockNs(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace

uint32_t platTimeGetTime() {
  return static_cast<uint32_t>(ClockNs(CLOCK_MONOTONIC) / 1000000u) +
         Plat().clockOffsetMs.load(std::memory_order_relaxed);
}

uint64_t platMicroseconds() { return ClockNs(CLOCK_MONOTONIC) / 1000u; }

uint64_t platNanoseconds() { return ClockNs(CLOCK_MONOTONIC); }

uint64_t platWallMicroseconds() { return ClockNs(CLOCK_REALTIME) / 1000u; }

void platClockTestSetOffset(uint32_t offsetMs) { Plat().clockOffsetMs.store(offsetMs); }
