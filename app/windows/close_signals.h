// close_signals.h - SIGTERM, SIGINT and SIGHUP end the monitor as EXIT does: each is taken by a
// thread of its own and becomes a close request of the main window (WM_CLOSE, with its close
// query), logged with the signal's name. So a signal closes the ports, the log and the log
// viewer as the user's EXIT would, instead of ending the process where it stands.
//
// The signals must be blocked in every thread for the waiter to take them: the program blocks
// them before main runs, when no thread exists yet. Programs that do not (tests, benchmarks)
// keep the default actions; starting the waiter then does nothing.
#pragma once

#include "plat/gui/window.h"

// Blocks the three signals in the calling thread and the threads it starts later.
void CloseSignalsBlock();
// Starts the waiter when the signals are blocked.
void CloseSignalsStart();
// The window a signal closes (null: none now; a signal taken meanwhile closes the next target).
void CloseSignalsTarget(PlatWnd hwnd);
void CloseSignalsStop();
