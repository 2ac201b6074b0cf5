// Tests of the monotonic clocks: both advance together, and the millisecond clock wraps in
// 32 bits so that differences across the wrap stay right.
#include "plat/clock.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(ClockTest, MillisecondAndMicrosecondClocksAdvanceTogether) {
  uint32_t ms0 = platTimeGetTime();
  uint64_t us0 = platMicroseconds();
  usleep(20000);
  uint32_t ms = platTimeGetTime() - ms0;
  uint64_t us = platMicroseconds() - us0;
  EXPECT_GE(ms, 19u);
  EXPECT_GE(us, 20000u);
  EXPECT_LT(us, 2000000u);
  EXPECT_LE(ms, us / 1000 + 2);
}

TEST(ClockTest, DifferencesAcrossTheWrapStayRight) {
  uint32_t now = platTimeGetTime();
  platClockTestSetOffset(0xFFFFFFFFu - now - 30);  // 30 ms before the wrap
  uint32_t before = platTimeGetTime();
  usleep(100000);
  uint32_t after = platTimeGetTime();
  platClockTestSetOffset(0);
  EXPECT_GT(before, 0xFFFFFF00u);
  EXPECT_LT(after, 0x100u);
  EXPECT_GE(after - before, 99u);
  EXPECT_LT(after - before, 2000u);
}

}  // namespace
