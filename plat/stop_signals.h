// stop_signals.h - the user's request to end a running command (SIGINT, SIGTERM; on Windows
// the console's Ctrl+C, Ctrl+Break and close events, taken as SIGINT and SIGTERM), for the
// commands that run until interrupted (dump, send), taken synchronously by the waiting thread.
#pragma once

// Makes the requests wait for platStopSignalWait instead of ending the process. Call it before
// any thread exists (the POSIX form blocks the signals in the calling thread, so in every
// thread it starts later).
void platStopSignalsBlock();
// Waits up to ms milliseconds for a request; the signal's number when one arrived, else 0.
int platStopSignalWait(long ms);
// The signal's description ("Interrupt", "Terminated"), as the C library's strsignal gives it.
const char* platSignalName(int signal);

// A write to a pipe whose reader has gone fails like any failed write (EPIPE) instead of
// ending the program.
void platIgnoreBrokenPipe();
