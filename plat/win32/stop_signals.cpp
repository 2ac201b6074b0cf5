// stop_signals.cpp - the console's control events as stop requests: the handler, which the
// system calls on a thread of its own, hands the event to the waiting thread through an event
// object. Ctrl+C is SIGINT; Ctrl+Break, closing the console, logging off and shutting down are
// SIGTERM.
#include "plat/stop_signals.h"

#include <signal.h>
#include <windows.h>

#include <atomic>

namespace {

HANDLE gStopEvent = nullptr;
std::atomic<int> gStopSignal{0};

BOOL WINAPI OnControl(DWORD event) {
  gStopSignal.store(event == CTRL_C_EVENT ? SIGINT : SIGTERM);
  SetEvent(gStopEvent);
  // Closing, logging off and shutting down end the process when the handler returns: give the
  // command the moment it needs to print its counts.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(2000);
  return TRUE;
}

}  // namespace

void platStopSignalsBlock() {
  if (gStopEvent) return;
  gStopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnControl, TRUE);
}

int platStopSignalWait(long ms) {
  if (!gStopEvent) {
    Sleep(static_cast<DWORD>(ms));
    return 0;
  }
  if (WaitForSingleObject(gStopEvent, static_cast<DWORD>(ms)) != WAIT_OBJECT_0) return 0;
  return gStopSignal.load();
}

const char* platSignalName(int signal) {
  switch (signal) {
    case SIGINT: return "Interrupt";
    case SIGTERM: return "Terminated";
    default: return "Unknown signal";
  }
}

void platIgnoreBrokenPipe() {}
