// pacing.h - waits until a point of the monotonic clock, for threads that pace frames (the send
// engine, the replay): no drift from wake-up latency, and wake-ups as close to the deadline as
// the system allows.
#pragma once

#include <stdint.h>

#include "plat/clock.h"

// Sleeps until deadlineNs of platNanoseconds (at once when it has passed).
void platSleepUntilNs(uint64_t deadlineNs);

// Prepares the calling thread for timely wake-ups until platPacingEnd: no timer slack added to
// each deadline, and with shortSlice a short scheduler slice where the system grants one
// (without priority over other work). On Windows the system timer runs at 1 ms meanwhile.
void platPacingBegin(bool shortSlice);
void platPacingEnd();
