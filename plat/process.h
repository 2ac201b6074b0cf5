// process.h - starting another program detached: the caller does not wait for it and it is
// not left behind as a zombie when it ends.
#pragma once

// Starts argv[0] (searched in PATH) with the arguments argv (null-terminated) in the current
// directory. 1 when the program was started; 0 when it could not be (not found, not
// executable, no process).
int platSpawnDetached(const char* const argv[]);

// Shows a text file in a viewer of its own process, started detached, whose window has the
// title (code page 1251). The viewer is the command of TORVIK_LOG_VIEWER where it is set (on
// POSIX a shell command: "$1" is the title, "$2" the file), else the system's: xmessage on
// X11; on Windows Notepad, whose title is the file's name and " - Notepad". 1 when started.
int platStartTextViewer(const char* title, const char* file);
