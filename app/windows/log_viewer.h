// log_viewer.h - the viewer window that shows the log file: a separate program, started
// detached and found again by its exact window title (the title ends in ".log - Notepad").
#pragma once

// Closes the viewer window that shows the log; null when one was closed or the base name
// cannot be had, else the base name (no viewer open).
const char* LogViewerClose();
// The LOG button: closes the viewer when one shows the log, else starts one on the start
// directory's log (TORVIK_LOG_VIEWER, else xmessage). 0 when no viewer could be started.
int LogViewerToggle();
