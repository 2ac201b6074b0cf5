// log_file.h - the log file: named after the program file ("<base name>.log", else
// "torvikPCL841.log"), in the current directory of the first log line (the start
// directory), rewritten at every run; and closing the log viewer by its window title.
//
#pragma once

#include <stdio.h>

FILE* LogFileOpen();        // the common library's sink opener; null when it cannot be created
const char* LogFileName();  // never null
// A log that cannot be opened or written: said once on standard error ("Can`t write the log
// file <name>: <reason>"), and kept for the window that shows it. The hook goes in before the
// first line is logged. notify (null: none) is called on the failing thread once the text
// waits, and at once when it already does; LogFileFailureTake gives it once (else null).
void LogFileFailureHookInstall();
void LogFileFailureNotify(void (*notify)());
const char* LogFileFailureTake();
// Closes the viewer window that shows the log; null when one was closed or the base name
// cannot be had, else the base name (no viewer open).
const char* LogViewerClose();
// The LOG button: closes the viewer when one shows the log, else starts one on the start
// directory's log (TORVIK_LOG_VIEWER, else xmessage). 0 when no viewer could be started.
int LogViewerToggle();
