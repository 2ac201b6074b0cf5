// signal_waiter.h - a thread that takes signals which every thread of the program blocks
// (sigwait) and hands each to a function on that thread, until it is stopped. The signals must
// be blocked before the program starts any thread, so that no other thread takes them.
#pragma once

#include <signal.h>

#include <atomic>
#include <thread>

struct PlatSignalWaiter {
  sigset_t set;
  void (*onSignal)(int signal);
  std::thread thread;
  std::atomic<bool> stop{false};
};

// The set of count signals.
sigset_t platSignalSet(const int* signals, int count);
// Starts the thread on the signals; nothing when it runs already.
void platSignalWaiterStart(PlatSignalWaiter* waiter, const int* signals, int count, void (*onSignal)(int signal));
bool platSignalWaiterRunning(const PlatSignalWaiter* waiter);
// Ends the wait with one of the waiter's own signals (not handed on) and joins the thread.
void platSignalWaiterStop(PlatSignalWaiter* waiter);
