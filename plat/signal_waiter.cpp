// signal_waiter.cpp - the thread that takes blocked signals.
#include "plat/signal_waiter.h"

#include <pthread.h>
#include <string.h>

sigset_t platSignalSet(const int* signals, int count) {
  sigset_t set;
  sigemptyset(&set);
  for (int i = 0; i < count; ++i) sigaddset(&set, signals[i]);
  return set;
}

void platSignalsBlock(const int* signals, int count) {
  const sigset_t set = platSignalSet(signals, count);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool platSignalsBlocked(const int* signals, int count) {
  sigset_t blocked;
  if (pthread_sigmask(SIG_BLOCK, nullptr, &blocked) != 0) return false;
  for (int i = 0; i < count; ++i)
    if (!sigismember(&blocked, signals[i])) return false;
  return true;
}

const char* platSignalAbbrev(int signal) { return sigabbrev_np(signal); }
const char* platSignalDescription(int signal) { return sigdescr_np(signal); }

static void Wait(PlatSignalWaiter* waiter) {
  for (;;) {
    int signal = 0;
    if (sigwait(&waiter->set, &signal) != 0) continue;
    if (waiter->stop.load()) return;
    waiter->onSignal(signal);
  }
}

void platSignalWaiterStart(PlatSignalWaiter* waiter, const int* signals, int count, void (*onSignal)(int signal)) {
  if (waiter->thread.joinable() || count <= 0) return;
  waiter->set = platSignalSet(signals, count);
  waiter->onSignal = onSignal;
  waiter->stop.store(false);
  waiter->thread = std::thread(Wait, waiter);
}

bool platSignalWaiterRunning(const PlatSignalWaiter* waiter) { return waiter->thread.joinable(); }

void platSignalWaiterStop(PlatSignalWaiter* waiter) {
  if (!waiter->thread.joinable()) return;
  waiter->stop.store(true);
  // The first signal of the set that the thread waits for.
  for (int signal = 1; signal < NSIG; ++signal)
    if (sigismember(&waiter->set, signal) == 1) {
      pthread_kill(waiter->thread.native_handle(), signal);
      break;
    }
  waiter->thread.join();
}
