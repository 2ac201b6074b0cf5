// startup.h - the monitor's entry, start-up and shutdown: the single-instance rule, the common
// library with the log file, the text buffers, device enumeration and port attachment, and
// their release in reverse order.
//
// Leaves out: the GUI phase (gui_phase.h) and the processor gate that runs before the entry
// (main.cpp).
#pragma once

// The entry: instance check, start-up, the GUI phase, shutdown. Exit code: 0 after a normal
// run and when another instance runs, 1 when start-up fails.
int MonitorMain();

int MonitorStartup();  // 1 success; 0 after its message box, with everything undone
void MonitorShutdown();
// Enumerates the card devices, attaches both port slots and writes the status text.
void CanDevicesInit();
// The message hook given to the common library.
int MonitorMessageBox(void* owner, const char* text, const char* caption, unsigned type);
