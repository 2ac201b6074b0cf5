// card_state.h - the card library's one record of process-wide state: the table of open ports,
// the simulated bus directory, the held device names, the lines of failed opens and, in the
// test build, the armed faults. Each module keeps its part's type in its own header and works
// on its part only; CardReset puts the whole record back to a fresh card.
//
// Left out: the backend's account of a failed open (open_failures.cpp) is per thread, handed
// from the backend to the card layer within one call, and stays a thread_local there.
#pragma once

#include "ads841/card.h"
#include "ads841/device_lock.h"
#include "ads841/fault.h"
#include "ads841/open_failures.h"
#include "ads841/sim_bus.h"

// Members are destroyed in reverse order at exit: the ports go first, so that they leave
// their buses and release their device names while the directory and the claims still stand.
struct CardState {
#ifdef ADS841_TEST_BUILD
  FaultTable faults;
#endif
  FailureLines failures;
  DeviceClaims claims;
  BusDirectory buses;
  PortTable ports;
};

// The record, made on first use (a program may open a port from a static initialiser).
CardState& Card();

#ifdef ADS841_TEST_BUILD
// A fresh card: every port closed, this process's generators stopped and buses left, failure
// lines and armed faults cleared. The test interface's reset.
void CardReset();
#endif
