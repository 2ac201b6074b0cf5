// signal_waiter.h - a thread that takes signals which every thread of the program blocks
// (sigwait) and hands each to a function on that thread, until it is stopped. The signals must
// be blocked before the program starts any thread, so that no other thread takes them.
//
// On Windows the signals the program takes are the console's control events (Ctrl+C as
// SIGINT, Ctrl+Break, logging off and shutting down as SIGTERM, the console closing as the
// hang-up) and, for the others (the probe's), a named event of the process,
// "Local\torvik-signal-<process id>-<number>", that another program sets; blocking is then
// nothing to do.
#pragma once

#include <signal.h>

#include <atomic>
#include <thread>

// The signals the program takes, by what they ask for.
#ifdef _WIN32
constexpr int kPlatSignalHangup = 1;   // the console window closes
constexpr int kPlatSignalProbe = 10;   // a request of the widget-tree probe
#else
constexpr int kPlatSignalHangup = SIGHUP;
constexpr int kPlatSignalProbe = SIGUSR1;
#endif
constexpr int kPlatSignalInterrupt = SIGINT;
constexpr int kPlatSignalTerminate = SIGTERM;
constexpr int kPlatSignalWaiterMax = 8;

struct PlatSignalWaiter {
#ifdef _WIN32
  int signals[kPlatSignalWaiterMax];
  int count;
  void* events[1 + kPlatSignalWaiterMax];  // the stop, then one per signal
#else
  sigset_t set;
#endif
  void (*onSignal)(int signal);
  std::thread thread;
  std::atomic<bool> stop{false};
};

#ifndef _WIN32
// The set of count signals.
sigset_t platSignalSet(const int* signals, int count);
#endif
// Blocks the count signals in the calling thread and the threads it starts later.
void platSignalsBlock(const int* signals, int count);
// Whether the calling thread blocks every one of the count signals.
bool platSignalsBlocked(const int* signals, int count);
// The signal's short name ("TERM") and its description ("Terminated"), as the C library gives them.
const char* platSignalAbbrev(int signal);
const char* platSignalDescription(int signal);

// Starts the thread on the signals (at most kPlatSignalWaiterMax); nothing when it runs already.
void platSignalWaiterStart(PlatSignalWaiter* waiter, const int* signals, int count, void (*onSignal)(int signal));
bool platSignalWaiterRunning(const PlatSignalWaiter* waiter);
// Ends the wait with one of the waiter's own signals (not handed on) and joins the thread.
void platSignalWaiterStop(PlatSignalWaiter* waiter);
