// pacing.cpp - clock_nanosleep on absolute deadlines, the timer slack, and a short slice
// through sched_setattr for SCHED_OTHER threads.
#include "plat/pacing.h"

#include <errno.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr unsigned long kPacingTimerSlackNs = 1000;
constexpr uint64_t kPacingSliceNs = 100000;  // the shortest slice the scheduler grants

// The kernel's sched_attr, first version (48 bytes), for sched_getattr and sched_setattr.
struct SchedAttr {
  uint32_t size;
  uint32_t policy;
  uint64_t flags;
  int32_t nice;
  uint32_t priority;
  uint64_t runtime;  // for SCHED_OTHER: the slice asked for (0: the default)
  uint64_t deadline;
  uint64_t period;
};
static_assert(sizeof(SchedAttr) == 48);

// The pacing thread's settings as they were, to be put back.
thread_local SchedAttr tBefore;
thread_local bool tSliced = false;

// On a busy machine the thread woken at a deadline waits for the running task's slice to end
// (up to a scheduler tick) unless its own slice is shorter; a short slice asks for nothing
// more than that: no priority over other work. Kernels without custom slices keep their own.
bool ShortSlice(SchedAttr* before) {
  *before = SchedAttr{};
  if (syscall(SYS_sched_getattr, 0, before, unsigned(sizeof *before), 0u) != 0 || before->policy != SCHED_OTHER)
    return false;
  before->size = sizeof *before;
  before->flags = 0;
  SchedAttr attr = *before;
  attr.runtime = kPacingSliceNs;
  return syscall(SYS_sched_setattr, 0, &attr, 0u) == 0;
}

}  // namespace

void platSleepUntilNs(uint64_t deadlineNs) {
  const timespec ts{time_t(deadlineNs / 1000000000u), long(deadlineNs % 1000000000u)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

void platPacingBegin(bool shortSlice) {
  // The default timer slack (50 us) would be added to every deadline.
  prctl(PR_SET_TIMERSLACK, kPacingTimerSlackNs);
  tSliced = shortSlice && ShortSlice(&tBefore);
}

void platPacingEnd() {
  if (tSliced) syscall(SYS_sched_setattr, 0, &tBefore, 0u);
  tSliced = false;
  prctl(PR_SET_TIMERSLACK, 0);  // 0: the thread's default again
}
