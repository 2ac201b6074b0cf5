// clock.h - monotonic clocks: the system millisecond clock (32 bits, wrapping, as the receive
// time stamps use it) and a microsecond clock for pacing and measurements; and the wall clock
// in microseconds, the time base of bus time stamps.
//
// The monotonic clocks count from an arbitrary fixed point (the boot) and never go back;
// wall-clock changes do not move them. The wall clock may be set back. Left out: sleeping.
#pragma once

#include <stdint.h>

// Milliseconds, wrapping after 2^32 (about 49.7 days): differences are taken in unsigned 32-bit
// arithmetic.
uint32_t platTimeGetTime();

// Microseconds, 64 bits (no wrap within any lifetime).
uint64_t platMicroseconds();
// Nanoseconds of the same clock.
uint64_t platNanoseconds();

// Wall-clock microseconds since the Unix epoch (CLOCK_REALTIME).
uint64_t platWallMicroseconds();

// Test only: added to every later platTimeGetTime() result, so that tests can run the
// millisecond clock across its wrap.
void platClockTestSetOffset(uint32_t offsetMs);
