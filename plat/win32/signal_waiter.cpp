// signal_waiter.cpp - the signal waiter on Windows: the console's control events and named
// events of the process, each an event object the waiter's thread waits for.
#include "plat/signal_waiter.h"

#include <stdio.h>
#include <windows.h>

#include <mutex>

namespace {

// The events the console handler sets, by signal (the waiters that take them).
std::mutex gConsoleLock;
// Borrowed handles, guarded by gConsoleLock: the waiter owns and closes them. A null slot means no
// waiter takes that signal, and a slot holds one handle, so the waiter started last for a signal
// gets it.
HANDLE gConsoleEvents[3] = {};  // interrupt, terminate, hang-up
// Stays true after a waiter stops: the handler remains installed and declines events whose slot is
// empty.
bool gHandlerSet = false;

// The -1 for other signals is what sends platSignalWaiterStart to a named event instead.
int ConsoleSlot(int signal) {
  return signal == kPlatSignalInterrupt ? 0 : signal == kPlatSignalTerminate ? 1 : signal == kPlatSignalHangup ? 2 : -1;
}

BOOL WINAPI OnConsole(DWORD event) {
  const int signal = event == CTRL_C_EVENT ? kPlatSignalInterrupt
                     : event == CTRL_CLOSE_EVENT ? kPlatSignalHangup
                                                 : kPlatSignalTerminate;
  HANDLE target;
  {
    std::lock_guard<std::mutex> guard(gConsoleLock);
    // The mapping above yields just the three console signals, so the slot is never -1 here.
    target = gConsoleEvents[ConsoleSlot(signal)];
  }
  if (!target) return FALSE;  // nobody takes it: the system's default (the process ends)
  SetEvent(target);
  // The process ends when the handler returns from these: give the program time to close.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(5000);
  return TRUE;
}

// Thread body. The array holds the stop event at 0 and signal i at 1 + i; when several are set the
// lowest index is reported, so a stop goes ahead of pending signals.
void Wait(PlatSignalWaiter* waiter) {
  for (;;) {
    const DWORD got = WaitForMultipleObjects(static_cast<DWORD>(1 + waiter->count),
                                             reinterpret_cast<HANDLE*>(waiter->events), FALSE, INFINITE);
    if (got == WAIT_OBJECT_0 || got == WAIT_FAILED) return;
    // With two signals, a wake-up on WAIT_OBJECT_0 + 2 gives index 1, the second signal. The
    // callback runs on this thread, so it must not stop its own waiter, which would join itself.
    const DWORD index = got - WAIT_OBJECT_0 - 1;
    if (index < static_cast<DWORD>(waiter->count)) waiter->onSignal(waiter->signals[index]);
  }
}

}  // namespace

void platSignalsBlock(const int*, int) {}

bool platSignalsBlocked(const int*, int) { return true; }

const char* platSignalAbbrev(int signal) {
  switch (signal) {
    case kPlatSignalInterrupt: return "INT";
    case kPlatSignalTerminate: return "TERM";
    case kPlatSignalHangup: return "HUP";
    case kPlatSignalProbe: return "USR1";
    default: return "?";
  }
}

const char* platSignalDescription(int signal) {
  switch (signal) {
    case kPlatSignalInterrupt: return "Interrupt";
    case kPlatSignalTerminate: return "Terminated";
    case kPlatSignalHangup: return "Hangup";
    case kPlatSignalProbe: return "User defined signal 1";
    default: return "Unknown signal";
  }
}

// Does nothing when the waiter already runs or count is out of range; platSignalWaiterRunning
// tells whether it started.
void platSignalWaiterStart(PlatSignalWaiter* waiter, const int* signals, int count, void (*onSignal)(int signal)) {
  if (waiter->thread.joinable() || count <= 0 || count > kPlatSignalWaiterMax) return;
  waiter->count = count;
  waiter->onSignal = onSignal;
  waiter->stop.store(false);
  // Auto-reset: one wake-up consumes the event, and repeated sets before it merge into one.
  waiter->events[0] = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  for (int i = 0; i < count; ++i) {
    waiter->signals[i] = signals[i];
    const int slot = ConsoleSlot(signals[i]);
    if (slot >= 0) {
      waiter->events[1 + i] = CreateEventW(nullptr, FALSE, FALSE, nullptr);
      std::lock_guard<std::mutex> guard(gConsoleLock);
      gConsoleEvents[slot] = waiter->events[1 + i];
      if (!gHandlerSet) gHandlerSet = SetConsoleCtrlHandler(OnConsole, TRUE);
    } else {
      wchar_t name[64];
      // Process id and signal number make the name computable from another process of the session:
      // process 4120 and signal 7 end in -4120-7.
      swprintf(name, 64, L"Local\\torvik-signal-%lu-%d", GetCurrentProcessId(), signals[i]);
      waiter->events[1 + i] = CreateEventW(nullptr, FALSE, FALSE, name);
    }
  }
  // Started last, since the thread reads the events, signals and callback filled in above.
  waiter->thread = std::thread(Wait, waiter);
}

bool platSignalWaiterRunning(const PlatSignalWaiter* waiter) { return waiter->thread.joinable(); }

void platSignalWaiterStop(PlatSignalWaiter* waiter) {
  if (!waiter->thread.joinable()) return;
  waiter->stop.store(true);
  SetEvent(waiter->events[0]);
  // Joined before any handle is closed, because the thread waits on them.
  waiter->thread.join();
  std::lock_guard<std::mutex> guard(gConsoleLock);
  for (int i = 0; i <= waiter->count; ++i) {
    // Clears just the slots still holding this waiter's handle; one taken over by another waiter
    // stays.
    for (HANDLE& console : gConsoleEvents)
      if (console == waiter->events[i]) console = nullptr;
    CloseHandle(waiter->events[i]);
    waiter->events[i] = nullptr;
  }
}
