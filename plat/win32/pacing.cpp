// pacing.cpp - absolute deadlines over a waitable timer of each pacing thread: a
// high-resolution one where the system has it (Windows 10 1803 on), else a plain one, whose
// resolution the 1 ms system timer of platPacingBegin sets. Sleep() alone wakes up to a
// system tick late (15.6 ms by default).
#include "plat/pacing.h"

#include <windows.h>
#include <timeapi.h>

namespace {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

constexpr UINT kPacingTimerPeriodMs = 1;
constexpr uint64_t kNsPerTimerUnit = 100;  // a waitable timer counts in 100 ns

thread_local HANDLE tTimer = nullptr;
thread_local bool tPeriodSet = false;

HANDLE ThreadTimer() {
  if (!tTimer) {
    tTimer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (!tTimer) tTimer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
  }
  return tTimer;
}

}  // namespace

void platSleepUntilNs(uint64_t deadlineNs) {
  for (;;) {
    const uint64_t now = platNanoseconds();
    if (now >= deadlineNs) return;
    const HANDLE timer = ThreadTimer();
    if (!timer) {
      Sleep(static_cast<DWORD>((deadlineNs - now + 999999) / 1000000));
      continue;
    }
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>((deadlineNs - now + kNsPerTimerUnit - 1) / kNsPerTimerUnit);
    if (!SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
      Sleep(1);
      continue;
    }
    WaitForSingleObject(timer, INFINITE);
  }
}

void platPacingBegin(bool) {
  if (!tPeriodSet) tPeriodSet = timeBeginPeriod(kPacingTimerPeriodMs) == TIMERR_NOERROR;
}

void platPacingEnd() {
  if (tPeriodSet) timeEndPeriod(kPacingTimerPeriodMs);
  tPeriodSet = false;
}
