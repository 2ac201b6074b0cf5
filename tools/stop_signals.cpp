// stop_signals.cpp - SIGINT and SIGTERM taken synchronously with sigtimedwait.
#include "tools/stop_signals.h"

#include <pthread.h>
#include <time.h>

// Blocked signals stay pending until a command's polling loop collects them, instead of killing
// the process.
sigset_t StopSignalsBlock() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

int StopSignalWait(const sigset_t& signals, long ms) {
  const timespec wait{ms / 1000, (ms % 1000) * 1000000L};
  // A timeout gives -1, returned as 0 so that callers poll again.
  int sig = sigtimedwait(&signals, nullptr, &wait);
  return sig > 0 ? sig : 0;
}
