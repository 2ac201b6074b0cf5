// stop_signals.h - SIGINT and SIGTERM as a request to end a running command, for the commands
// that run until interrupted (dump, send).
#pragma once

#include <signal.h>

// Blocks SIGINT and SIGTERM in the calling thread, and so in every thread it starts later; call
// it before any thread exists. The returned set is what StopSignalWait waits for.
sigset_t StopSignalsBlock();
// Waits up to ms milliseconds for SIGINT or SIGTERM; the signal's number when one arrived, else 0.
int StopSignalWait(const sigset_t& signals, long ms);
