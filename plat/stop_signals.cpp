// stop_signals.cpp - SIGINT and SIGTERM taken synchronously with sigtimedwait.
#include "plat/stop_signals.h"

#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <time.h>

static sigset_t StopSet() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

void platStopSignalsBlock() {
  const sigset_t signals = StopSet();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

int platStopSignalWait(long ms) {
  const sigset_t signals = StopSet();
  const timespec wait{ms / 1000, (ms % 1000) * 1000000L};
  int sig = sigtimedwait(&signals, nullptr, &wait);
  return sig > 0 ? sig : 0;
}

const char* platSignalName(int signal) { return strsignal(signal); }

void platIgnoreBrokenPipe() { signal(SIGPIPE, SIG_IGN); }
