// log_file.h - the log file: named after the program file ("<base name>.log", else
// "torvikPCL841.log"), in the current directory of the first log line (the start
// directory), rewritten at every run.
//
// Leaves out: the viewer that shows the log (app/windows/log_viewer.h).
#pragma once

#include <stdio.h>

FILE* LogFileOpen();        // the common library's sink opener; null when it cannot be created
const char* LogFileName();  // never null
// The program file's base name the log is named after; null when it cannot be had.
const char* LogFileBaseName();
// A log that cannot be opened or written: said once on standard error ("Can`t write the log
// file <name>: <reason>"), and kept for the window that shows it. The hook goes in before the
// first line is logged. notify (null: none) is called on the failing thread once the text
// waits, and at once when it already does; LogFileFailureTake gives it once (else null).
void LogFileFailureHookInstall();
void LogFileFailureNotify(void (*notify)());
const char* LogFileFailureTake();
